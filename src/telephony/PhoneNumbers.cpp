/*
 * Loads the number module on demand and turns its answers into short Chinese text. One library
 * object serves the whole process: load fills the holder, facts asks the object in it, and
 * placeText shortens the region and adds the kind of number. The first call of facts settles for
 * the rest of the run whether it can answer.
 */
#include "telephony/PhoneNumbers.h"

#include "core/ProgramFolder.h"
#include "core/ProgramModule.h"

#include <QDir>
#include <QStringList>
#include <memory>

namespace PhoneNumbers {

namespace {

// Empty until a load succeeds; load does not replace an object that is already there.
std::unique_ptr<NumberLibrary>& library() {
    static std::unique_ptr<NumberLibrary> instance;
    return instance;
}

// Province-level regions whose names do not end in 省, as people say them; the data writes them
// with or without the rest of the name ("广西南宁市", "广西壮族自治区南宁市").
constexpr const char16_t* kRegions[] = {u"内蒙古", u"广西", u"西藏", u"宁夏", u"新疆", u"香港", u"澳门"};
// Matched at the start of what follows the region's name, so "壮族自治区" needs its own entry: a bare
// "自治区" would not match it.
constexpr const char16_t* kRegionEndings[] = {u"壮族自治区", u"回族自治区", u"维吾尔自治区", u"自治区", u"特别行政区"};

// "常州市" → "常州"; "成都市、资阳市" → "成都、资阳".
QString withoutCitySuffix(const QString& cities) {
    QStringList names = cities.split(u'、');
    // The length check keeps a two-character name such as "沙市" whole instead of cutting it to one
    // character.
    for (QString& name : names)
        if (name.size() > 2 && name.endsWith(u'市'))
            name.chop(1);
    return names.join(u'、');
}

// "江苏省常州市" → "江苏 常州", "北京市" → "北京", "广西南宁市" → "广西 南宁"; the whole country
// ("中国") says nothing about where.
QString shortPlace(const QString& region) {
    if (region == u"中国")
        return QString();
    QString province;
    // Hong Kong and Macao come as "中国香港特别行政区".
    QString rest = region.startsWith(u"中国") ? region.mid(2) : region;
    // "中国香港特别行政区" arrives here as "香港特别行政区"; the name becomes the province, the ending is removed
    // and nothing is left, so the result is "香港".
    for (const char16_t* name : kRegions) {
        const QString n = QString::fromUtf16(name);
        if (!rest.startsWith(n))
            continue;
        province = n;
        rest = rest.mid(n.size());
        for (const char16_t* ending : kRegionEndings)
            if (rest.startsWith(QString::fromUtf16(ending))) {
                rest = rest.mid(QString::fromUtf16(ending).size());
                break;
            }
        break;
    }
    if (province.isEmpty()) {
        const qsizetype sheng = rest.indexOf(u'省');
        // "江苏省常州市" has 省 at index 2, giving "江苏" and "常州市". Without a 省, as in "北京市" or "美国", the
        // whole text stays in rest.
        if (sheng > 0) {
            province = rest.left(sheng);
            rest = rest.mid(sheng + 1);
        }
    }
    QStringList parts;
    if (!province.isEmpty())
        parts.append(province);
    if (!rest.isEmpty())
        parts.append(withoutCitySuffix(rest));
    return parts.join(u' ');
}

} // namespace

QString pathFor(const QString& executableFolder) {
    return ProgramModule::pathFor(executableFolder, QStringLiteral("velmora-phonenumbers.so"));
}

bool load(const QString& path, QString* error) {
    // Once a library is loaded, a further call succeeds without looking at its path.
    if (library())
        return true;
    const ProgramModule::Loaded loaded =
        ProgramModule::load(path, kNumberLibraryInterfaceSymbol, kNumberLibraryInterface, kCreateNumberLibrarySymbol);
    const auto create = reinterpret_cast<CreateNumberLibrary>(loaded.entry);
    if (create)
        library().reset(create());
    if (library())
        return true;
    if (error)
        *error = loaded.broken ? QStringLiteral("号码组件 %1 已损坏或与本程序的版本不符，请重新安装本程序")
                                     .arg(QDir::toNativeSeparators(path))
                               : QStringLiteral("无法加载号码组件 %1：%2").arg(QDir::toNativeSeparators(path), loaded.error);
    return false;
}

bool loaded() {
    return library() != nullptr;
}

std::optional<NumberFacts> facts(const QString& text) {
    // Tried once: a module that is not there does not appear later in the run.
    static const bool available = load(pathFor(ProgramFolder::running()));
    // The first outcome is kept even if load succeeds later, so a module from another path has to
    // be loaded before the first call of facts.
    if (!available)
        return std::nullopt;
    return library()->facts(text);
}

QString placeText(const NumberFacts& facts) {
    using Kind = NumberFacts::Kind;
    const QString place = shortPlace(facts.region);
    const auto withPlace = [&place](const QString& kind) { return place.isEmpty() ? kind : place + u' ' + kind; };
    switch (facts.kind) {
    case Kind::Mobile:
        return withPlace(QStringLiteral("手机"));
    case Kind::FixedLine:
        return withPlace(QStringLiteral("固定电话"));
    case Kind::SharedCost:
    case Kind::TollFree:
        // The first three digits name the service: "4008123456" gives "全国 400 电话". The region is
        // left out because such numbers serve the whole country.
        return QStringLiteral("全国 %1 电话").arg(facts.national.left(3));
    case Kind::Service:
        return QStringLiteral("服务号码");
    case Kind::Other:
        return withPlace(QStringLiteral("电话"));
    case Kind::Unknown:
        break;
    }
    return QString();
}

// Empty both when the module cannot be loaded and when the number is unknown; a caller that must
// tell them apart uses facts.
QString placeText(const QString& number) {
    const std::optional<NumberFacts> f = facts(number);
    return f ? placeText(*f) : QString();
}

} // namespace PhoneNumbers
