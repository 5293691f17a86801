// Why the system refused to open a path, as the end of a sentence such as
// "The audio file "x" could not be read: it does not exist.": from the
// system's error number. Pure; any thread.
#pragma once

#include <string>

namespace px {

std::string systemReason(int error);

}  // namespace px
