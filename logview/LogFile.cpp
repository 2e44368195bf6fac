// SPDX-License-Identifier: MIT
#include "LogFile.h"

#include "SaveFile.h"

using namespace Qt::StringLiterals;

namespace LogFile {

QString extension(Format format)
{
    return format == Format::RichText ? u"rtf"_s : u"txt"_s;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    return SaveFile::write(path, data, error);
}

} // namespace LogFile
