#pragma once

namespace wid {

// Shows the busy cursor while it lives (long steps); nests, and is restored on every way out.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace wid
