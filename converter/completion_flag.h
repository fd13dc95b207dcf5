#pragma once

#include <string>

namespace packrelay {

// Signals a waiting caller that the converter has finished, by writing the flag file
// (protocol::kFlagName) into directory, whose text ends in a separator: first created empty, then
// reopened without sharing and given the value's low byte at offset 0. Throws std::system_error
// when the file cannot be created, opened, locked or written, or is a symbolic link or not a
// regular file (then left as it is, and so is what a link leads to); the file is closed either
// way, and a flag that could not be finished is deleted again.
void WriteCompletionFlag(const std::string& directory, int value);

} // namespace packrelay
