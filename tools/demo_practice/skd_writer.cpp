#include "tools/demo_practice/skd_writer.h"

#include "platform/system/ansi_text.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <stdexcept>

namespace tools {

namespace {

const char crlf[] = "\r\n";

void appendEscaped(QByteArray& out, const QString& text) {
    for (const char c : sys::toAnsi(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b >= 0x80) {
            out += QByteArrayLiteral("\\'") + QByteArray::number(b, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
}

// The shown text of a merge field: its name in brackets, blanks as "_".
QString shownText(const QString& name) {
    QString shown = name;
    shown.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QLatin1Char('[') + shown + QLatin1Char(']');
}

} // namespace

QByteArray SkdWriter::toRtf() const {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0";
    out += crlf;
    out += "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}";
    out += crlf;
    out += "{\\title ";
    appendEscaped(out, title);
    out += '}';
    out += crlf;
    out += "{\\subject ";
    appendEscaped(out, subject);
    out += '}';
    out += crlf;
    out += "{\\*\\userprops ";
    out += crlf;
    out += "{\\comment ";
    appendEscaped(out, QStringLiteral("[[[") + date + QLatin1Char(' ') + author);
    out += '}';
    out += crlf;
    out += "{\\propname totalpages}\\proptype30{\\staticval 1}";
    out += crlf;
    out += '}';
    out += crlf;
    out += "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440";
    out += crlf;
    static const QRegularExpression field(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
    for (const QString& paragraph : paragraphs) {
        out += "\\pard\\plain\\f0\\fs24 ";
        qsizetype at = 0;
        for (auto it = field.globalMatch(paragraph); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            appendEscaped(out, paragraph.mid(at, m.capturedStart() - at));
            out += "{\\field{\\*\\fldinst MERGEFIELD \"";
            appendEscaped(out, m.captured(1));
            out += "\"}{\\fldrslt ";
            appendEscaped(out, shownText(m.captured(1)));
            out += "}}";
            at = m.capturedEnd();
        }
        appendEscaped(out, paragraph.mid(at));
        out += "\\par";
        out += crlf;
    }
    out += '}';
    out += crlf;
    return out;
}

void SkdWriter::save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toRtf()) < 0 || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace tools
