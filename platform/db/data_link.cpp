/*
 * Keeps a link registered in at most one dataset's link list at a time and unregisters it when the
 * link is destroyed.
 */
#include "platform/db/data_link.h"

#include "platform/db/dataset.h"

namespace db {

DataLink::~DataLink() {
    setDataset(nullptr);
}

void DataLink::setDataset(Dataset* dataset) {
    if (dataset == dataset_)
        return;
    if (dataset_)
        dataset_->detach(this);
    dataset_ = dataset;
    if (dataset_)
        dataset_->links_.push_back(this);
}

} // namespace db
