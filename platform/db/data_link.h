#pragma once

namespace db {

class Dataset;

// What a data-aware control holds on the dataset it shows: told when another record becomes
// current or the dataset closes, and let go when the dataset goes away first.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    Dataset* dataset() const { return dataset_; }
    // Follows the dataset (nullptr: none).
    void setDataset(Dataset* dataset);

protected:
    virtual void recordChanged() = 0;

private:
    friend class Dataset;
    Dataset* dataset_ = nullptr;
};

} // namespace db
