// A file of a lower layer that includes a header of a higher one: the layer check refuses it.
#include "commands/anything.hpp"
#include "services/own_layer.hpp"
