#pragma once

#include "platform/system/error.h"

namespace rich {

// A failure of the rich-text engine (a file that cannot be read or written); the message is
// meant for the user.
class Error : public sys::Error {
public:
    using sys::Error::Error;
};

} // namespace rich
