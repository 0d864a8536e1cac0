// The texts of the program's I/O result codes, shared by the error report and the file layer's
// own wording of a failure that has no system reason behind it.
#pragma once

#include <string>

namespace tessarin::fileio {

// The English text of a result code; "UNKNOWN ERROR !!!" for codes without one.
std::string IOErrorText(int code);

} // namespace tessarin::fileio
