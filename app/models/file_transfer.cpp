/*
 * Gives each transfer status its word for logs.
 */
#include "app/models/file_transfer.h"

namespace pv {

std::string_view transferStatusName(TransferStatus s)
{
    switch (s) {
        case TransferStatus::pending:
            return "pending";
        case TransferStatus::running:
            return "running";
        case TransferStatus::done:
            return "done";
        case TransferStatus::failed:
            return "failed";
        case TransferStatus::cancelled:
            return "cancelled";
    }
    // A value outside the enumerators, such as one cast from an integer, falls out of the switch
    // and reads as "pending".
    return "pending";
}

}  // namespace pv
