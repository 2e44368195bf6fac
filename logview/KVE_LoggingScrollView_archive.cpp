// SPDX-License-Identifier: MIT
// The archived form of a log view, and the codecs for colours and fonts.
#include "KVE_LoggingScrollView.h"

#include <QRegularExpression>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Stores a log view's settings in a keyed archive and rebuilds a view from one. archivedData() and
// fromArchivedData() work on bytes; each registers the colour and font codecs first, then goes
// through encodeWithCoder() or initWithCoder(), which work on a map of fields. Both directions
// share the key constants here, so a changed string makes the field unreadable in existing
// archives. The codecs are strict and throw through refuse(), while a view's own fields are read
// leniently: a wrongly typed string, colour or list becomes an empty one.
const QString className = u"KVE_LoggingScrollView"_s;
const QString frameKey = u"NSFrame"_s;
const QString tagKey = u"tag"_s;
const QString identifierKey = u"identifier"_s;
const QString highlight1KeyKey = u"highlight1Key"_s;
const QString highlight1ColorKey = u"highlight1Color"_s;
const QString highlight1ErrorKeysKey = u"highlight1ErrorKeys"_s;
const QString highlight1ErrorColorKey = u"highlight1ErrorColor"_s;
const QString highlight2KeyKey = u"highlight2Key"_s;
const QString highlight2ColorKey = u"highlight2Color"_s;
const QString highlight2ErrorKeysKey = u"highlight2ErrorKeys"_s;
const QString highlight2ErrorColorKey = u"highlight2ErrorColor"_s;
const QString highlightErrorKeysKey = u"highlightErrorKeys"_s;
const QString highlightErrorColorKey = u"highlightErrorColor"_s;
const QString stampKey = u"defaultLogEntryIncludesDateStamp"_s;

// Colours: the colour space (1 calibrated RGB, 2 device RGB, 3 calibrated
// white, 4 device white) and the components as ASCII numbers, NUL-terminated.
const QString colorSpaceKey = u"NSColorSpace"_s;
const QString rgbKey = u"NSRGB"_s;
const QString whiteKey = u"NSWhite"_s;
// Fonts: the family and the size in points.
const QString fontNameKey = u"NSName"_s;
const QString fontSizeKey = u"NSSize"_s;

// Throws and never returns, which is why decodeColor() may end in a call to it without a return
// value.
[[noreturn]] void refuse(const QString &reason)
{
    throw KeyedArchive::Error(reason.toStdString());
}

QByteArray componentText(const QList<float> &components)
{
    QByteArray text;
    for (const float component : components) {
        if (!text.isEmpty())
            text += ' ';
        text += QByteArray::number(component, 'g', 7);
    }
    return text + '\0';
}

// Reads back what componentText() writes. The count must lie between minimum and maximum, both
// included; anything else is refused by an exception.
QList<float> components(const QVariant &value, qsizetype minimum, qsizetype maximum)
{
    QByteArray text = value.toByteArray();
    // toByteArray() would also turn a plain number into text, so the stored type is tested itself.
    // A missing field has no type and is refused here too.
    if (value.typeId() != QMetaType::QByteArray && value.typeId() != QMetaType::QString)
        refuse(u"a colour's components are not text"_s);
    const qsizetype end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    QList<float> result;
    // simplified() folds runs of white space, so repeated blanks give no empty parts. Text that is
    // empty altogether still yields one empty part, which fails as a number below.
    const QList<QByteArray> parts = text.simplified().split(' ');
    for (const QByteArray &part : parts) {
        bool ok = false;
        const float number = part.toFloat(&ok);
        // The finite test has to come before the clamp, because a NaN would pass through
        // std::clamp() unchanged. Finite values out of range are accepted and cut, 1.2 to 1.
        if (!ok || !std::isfinite(number))
            refuse(u"a colour component is not a number"_s);
        result.append(std::clamp(number, 0.0f, 1.0f));
    }
    if (result.size() < minimum || result.size() > maximum)
        refuse(u"a colour has %1 components"_s.arg(result.size()));
    return result;
}

// Writes colour space 1 whatever the colour's own model is. Alpha is added only below 1, so there
// are three or four numbers, the range decodeColor() accepts for RGB.
QVariantMap encodeColor(const QVariant &value)
{
    const QColor color = value.value<QColor>();
    if (!color.isValid())
        refuse(u"an invalid colour cannot be archived"_s);
    const QColor rgb = color.toRgb();
    QList<float> parts{rgb.redF(), rgb.greenF(), rgb.blueF()};
    if (rgb.alphaF() < 1.0f)
        parts.append(rgb.alphaF());
    return {{colorSpaceKey, qint64(1)}, {rgbKey, componentText(parts)}};
}

// Calibrated and device spaces are read alike. A white value fills all three channels: "0.5 0.25"
// in space 3 gives a mid grey with alpha 0.25. Without an alpha number the colour is opaque.
QVariant decodeColor(const QVariantMap &fields)
{
    bool ok = false;
    const qint64 space = fields.value(colorSpaceKey).toLongLong(&ok);
    if (!ok)
        refuse(u"a colour without colour space"_s);
    if (space == 1 || space == 2) {
        const QList<float> c = components(fields.value(rgbKey), 3, 4);
        return QColor::fromRgbF(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f);
    }
    if (space == 3 || space == 4) {
        const QList<float> c = components(fields.value(whiteKey), 1, 2);
        return QColor::fromRgbF(c[0], c[0], c[0], c.size() > 1 ? c[1] : 1.0f);
    }
    refuse(u"colour space %1 is not supported"_s.arg(space));
}

// Weight, slant and other attributes are not kept. pointSizeF() is -1 for a font whose size was
// set in pixels; such a font is stored with 12 points.
QVariantMap encodeFont(const QVariant &value)
{
    const QFont font = value.value<QFont>();
    return {{fontNameKey, font.family()}, {fontSizeKey, font.pointSizeF() > 0 ? font.pointSizeF() : 12.0}};
}

QVariant decodeFont(const QVariantMap &fields)
{
    const QString family = fields.value(fontNameKey).toString();
    bool ok = false;
    const double size = fields.value(fontSizeKey).toDouble(&ok);
    // The range is written as a negated conjunction so that NaN, for which both comparisons are
    // false, is refused as well.
    if (family.isEmpty() || !ok || !(size > 0 && size < 10000))
        refuse(u"a font needs a name and a size"_s);
    QFont font(family);
    font.setPointSizeF(size);
    return font;
}

// A rectangle at 10, 20 of size 300 by 200 becomes "{{10, 20}, {300, 200}}", the form
// frameFromText() parses.
QString frameText(const QRect &frame)
{
    return u"{{%1, %2}, {%3, %4}}"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Only the origin may carry a minus sign; a negative size does not match. Text of any other shape
// gives no value instead of an exception, so the caller can keep its own geometry.
std::optional<QRect> frameFromText(const QString &text)
{
    static const QRegularExpression pattern(
        uR"(^\{\{(-?\d+(?:\.\d+)?), (-?\d+(?:\.\d+)?)\}, \{(\d+(?:\.\d+)?), (\d+(?:\.\d+)?)\}\}$)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Group 0 is the whole match, so the numbers are groups 1 to 4. Values above 100000 are cut to
    // it, and the conversion to int drops fractions: 12.7 becomes 12.
    const auto at = [&match](int i) { return int(std::min(match.captured(i).toDouble(), 100000.0)); };
    return QRect(at(1), at(2), at(3), at(4));
}

// Keeps a missing string apart from an empty one: null becomes an invalid variant, which
// stringValue() turns back into a null string.
QVariant stringOrNone(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// encodeColor() refuses an invalid colour, so a colour that is not set must become an empty
// variant before it reaches the codec.
QVariant colorOrNone(const QColor &color)
{
    return color.isValid() ? QVariant(color) : QVariant();
}

// Wrongly typed values count as missing.
QString stringValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QColor colorValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QColor ? value.value<QColor>() : QColor();
}

// Items that are not strings are dropped, not replaced by empty ones, so the result can be shorter
// than the stored list. Order and duplicates are kept.
QStringList stringListValue(const QVariant &value)
{
    QStringList list;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return list;
    const QVariantList items = value.toList();
    for (const QVariant &item : items) {
        if (item.typeId() == QMetaType::QString)
            list.append(item.toString());
    }
    return list;
}

} // namespace

// Can be called any number of times and from several threads; the codecs are registered once.
void KVE_LoggingScrollView::registerArchiveCodecs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KeyedArchive::registerCodec({QMetaType::QColor, u"NSColor"_s, {u"NSColor"_s, u"NSObject"_s}, encodeColor,
                                     decodeColor});
        KeyedArchive::registerCodec({QMetaType::QFont, u"NSFont"_s, {u"NSFont"_s, u"NSObject"_s}, encodeFont,
                                     decodeFont});
    });
}

// The tag is written even when it has its default value, because initWithCoder() takes its absence
// as the sign that the other fields are missing too. A new field needs its key here and there.
KeyedArchive::Object KVE_LoggingScrollView::encodeWithCoder() const
{
    // First what any view keeps (its frame), then the log view's own keys.
    // The font, the mirror flag, the buttons and the log text are not archived.
    QVariantMap fields{
        {frameKey, frameText(geometry())},
        {tagKey, m_tag},
        {identifierKey, stringOrNone(identifier())},
        {highlight1KeyKey, stringOrNone(m_highlight1Key)},
        {highlight1ColorKey, colorOrNone(m_highlight1Color)},
        {highlight1ErrorKeysKey, m_highlight1ErrorKeys},
        {highlight1ErrorColorKey, colorOrNone(m_highlight1ErrorColor)},
        {highlight2KeyKey, stringOrNone(m_highlight2Key)},
        {highlight2ColorKey, colorOrNone(m_highlight2Color)},
        {highlight2ErrorKeysKey, m_highlight2ErrorKeys},
        {highlight2ErrorColorKey, colorOrNone(m_highlight2ErrorColor)},
        {highlightErrorKeysKey, m_highlightErrorKeys},
        {highlightErrorColorKey, colorOrNone(m_highlightErrorColor)},
        {stampKey, m_defaultLogEntryIncludesDateStamp},
    };
    return {className, fields};
}

// Returns null for an object of another class. Otherwise the new view belongs to parent, or to the
// caller when parent is null. Once a tag is present, each other setting is overwritten: a missing
// key gives a null string, an invalid colour, an empty list or false, not the constructed value.
// Only the frame keeps its constructed value when its text is missing or malformed.
KVE_LoggingScrollView *KVE_LoggingScrollView::initWithCoder(const KeyedArchive::Object &coder, QWidget *parent)
{
    if (coder.className != className)
        return nullptr;
    const QVariantMap &fields = coder.fields;
    auto *view = new KVE_LoggingScrollView(parent);
    if (const std::optional<QRect> frame = frameFromText(stringValue(fields.value(frameKey))))
        view->setGeometry(*frame);
    // An archive without "tag" is a plain scroll view (say, from an interface
    // file): the construction values stay.
    if (!fields.contains(tagKey))
        return view;
    view->m_tag = fields.value(tagKey).toLongLong();
    view->setIdentifier(stringValue(fields.value(identifierKey)));
    view->m_highlight1Key = stringValue(fields.value(highlight1KeyKey));
    view->m_highlight1Color = colorValue(fields.value(highlight1ColorKey));
    view->m_highlight1ErrorKeys = stringListValue(fields.value(highlight1ErrorKeysKey));
    view->m_highlight1ErrorColor = colorValue(fields.value(highlight1ErrorColorKey));
    view->m_highlight2Key = stringValue(fields.value(highlight2KeyKey));
    view->m_highlight2Color = colorValue(fields.value(highlight2ColorKey));
    view->m_highlight2ErrorKeys = stringListValue(fields.value(highlight2ErrorKeysKey));
    view->m_highlight2ErrorColor = colorValue(fields.value(highlight2ErrorColorKey));
    view->m_highlightErrorKeys = stringListValue(fields.value(highlightErrorKeysKey));
    view->m_highlightErrorColor = colorValue(fields.value(highlightErrorColorKey));
    view->m_defaultLogEntryIncludesDateStamp = fields.value(stampKey).toBool();
    return view;
}

// The fields can hold QColor values, so the codecs must be known before the archive is made.
QByteArray KVE_LoggingScrollView::archivedData() const
{
    registerArchiveCodecs();
    return KeyedArchive::archivedDataWithRootObject(QVariant::fromValue(encodeWithCoder()));
}

KVE_LoggingScrollView *KVE_LoggingScrollView::fromArchivedData(const QByteArray &data, QWidget *parent)
{
    registerArchiveCodecs();
    const QVariant root = KeyedArchive::unarchiveObjectWithData(data, {className});
    // canConvert() also passes values that could merely be converted; comparing the type id
    // demands an Object itself.
    if (!root.canConvert<KeyedArchive::Object>() || root.typeId() != qMetaTypeId<KeyedArchive::Object>())
        return nullptr;
    return initWithCoder(root.value<KeyedArchive::Object>(), parent);
}
