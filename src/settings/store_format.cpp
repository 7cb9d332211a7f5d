// Reader and writer of the settings file's text form. Values come back as
// strings; CRegistryKey decides whether a string reads as a number.
#include "settings/store_format.h"

#include <QIODevice>
#include <QStringDecoder>

namespace velkor {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimmed(QByteArray text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Letters, digits, blanks, '_', '-', '.' and '/' between group names.
bool isValueName(const QByteArray& name) {
    if (name.isEmpty() || name.startsWith('/') || name.endsWith('/') || name.contains("//"))
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/' ||
                        c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `"..."` with the escapes the writer uses; false for a broken quote.
bool unquote(const QByteArray& quoted, QByteArray& text) {
    qsizetype i = 1;
    for (; i < quoted.size() && quoted[i] != '"'; ++i) {
        if (quoted[i] != '\\') {
            text += quoted[i];
            continue;
        }
        if (++i == quoted.size())
            return false;
        switch (quoted[i]) {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'x': {
            const int high = i + 2 < quoted.size() ? hexDigit(quoted[i + 1]) : -1;
            const int low = high >= 0 ? hexDigit(quoted[i + 2]) : -1;
            if (low < 0)
                return false;
            text += char(high * 16 + low);
            i += 2;
            break;
        }
        default:
            text += quoted[i];
            break; // \\ and \" and anything hand-written
        }
    }
    return i == quoted.size() - 1; // the closing quote ends the line
}

QByteArray quote(const QByteArray& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHex[static_cast<unsigned char>(c) >> 4];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

void readLine(QByteArray line, QSettings::SettingsMap& values) {
    line = trimmed(line.endsWith('\r') ? line.chopped(1) : line);
    if (line.isEmpty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
        return;
    for (char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return;
    const qsizetype equals = line.indexOf('=');
    const QByteArray name = trimmed(line.left(equals));
    if (equals <= 0 || !isValueName(name))
        return;
    QByteArray value = trimmed(line.mid(equals + 1));
    if (value.startsWith('@')) {
        const auto bytes =
            QByteArray::fromBase64Encoding(value.mid(1), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes)
            values.insert(QString::fromLatin1(name), *bytes);
        return;
    }
    if (value.startsWith('"')) {
        QByteArray text;
        if (!unquote(value, text))
            return;
        value = text;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(value);
    if (decoder.hasError())
        return;
    values.insert(QString::fromLatin1(name), decoded);
}

} // namespace

bool readStoreText(QIODevice& device, QSettings::SettingsMap& values) {
    const QByteArray data = device.read(kMaxStoreFileBytes + 1);
    if (data.size() > kMaxStoreFileBytes) {
        qWarning("settings file larger than %lld bytes: not read", kMaxStoreFileBytes);
        return true;
    }
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        readLine(data.mid(start, end - start), values);
        start = end + 1;
    }
    return true;
}

bool writeStoreText(QIODevice& device, const QSettings::SettingsMap& values) {
    QByteArray out = "# Velkor settings: one value a line, name=number or name=\"text\".\n";
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant& value = it.value();
        out += it.key().toUtf8() + '=';
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            out += value.toString().toUtf8();
            break;
        case QMetaType::QByteArray:
            out += '@' + value.toByteArray().toBase64();
            break;
        default:
            out += quote(value.toString().toUtf8());
            break;
        }
        out += '\n';
    }
    return device.write(out) == out.size();
}

} // namespace velkor
