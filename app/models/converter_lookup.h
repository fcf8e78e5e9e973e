// Finding the converter program that turns a screenshot into a PNG.
#pragma once

#include <QString>

namespace kestavo {

/// The converter "nconvert": beside the executable (a build folder), else in
/// ../libexec/kestavo_cw/ beside the executable's folder (an installed program), else on the
/// search path; empty when there is none. Only an executable file counts.
QString findConverter(const QString& executableFolder);

} // namespace kestavo
