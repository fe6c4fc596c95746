#include "contract/contract.hpp"
#include "model/long_work.hpp"

namespace vam::contract {

// The enumerations that pages key a table by (advice, labels, descriptions per value), under the
// names the pages use: a value added or renamed here fails the pages' type check until each such
// table has it.
void value_sets(Writer& w) {
    w.value_set<LongWorkKind>("LongWorkKind");
}

}  // namespace vam::contract
