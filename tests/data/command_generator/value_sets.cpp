#include "contract/contract.hpp"
#include "model/greetings.hpp"

namespace vam::contract {

// One value set named, so that its fields are typed by its name.
void value_sets(Writer& w) {
    w.value_set<Hand>("Hand");
}

}  // namespace vam::contract
