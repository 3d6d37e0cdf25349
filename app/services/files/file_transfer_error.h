#pragma once

#include <stdexcept>
#include <string>

namespace pv {

// Why a file-transfer operation failed: "timeout", a refusal of the other side ("not_found", …),
// "cancelled", or a local problem with the file. what() is shown after "Session error: ".
class FileTransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file above the largest size the protocol carries. An argument error, so that screens can tell
// it from the others.
class FileTooLargeError : public std::invalid_argument {
public:
    FileTooLargeError() : std::invalid_argument("file too large") {}
};

}  // namespace pv
