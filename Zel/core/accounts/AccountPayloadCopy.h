// The protocols manager's own copies of what an account posts. A payload built by a plug-in frees
// itself through that plug-in's code and names its type there, so one passed on to other queues
// could be read or released after the library has been unloaded (the account removed meanwhile).
// What the manager passes on is built here, by the program, with the same contents.
#pragma once

#include "Zel/core/bus/RefObject.h"

namespace AccountPayloads {

// A new copy (count 0) of one of the payloads the accounts' notifications carry; null for no
// payload, a kind no notification carries, or no memory.
CRefObject* OwnCopy(CRefObject* payload);

}  // namespace AccountPayloads
