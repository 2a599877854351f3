#pragma once

#include <QString>

// The MD5 digest of a file's whole content as 32 upper-case hexadecimal digits; empty when the file
// cannot be read.
QString GetFileMD5(const QString& FileName);
