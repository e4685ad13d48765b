// The number module: libphonenumber's parsing, kinds and Chinese geocoding behind NumberLibrary.

#include "telephony/NumberFacts.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <phonenumbers/shortnumberinfo.h>
#include <unicode/locid.h>

#include <new>
#include <string>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;
using i18n::phonenumbers::ShortNumberInfo;

// The region assumed for text without an international prefix: such a number is read as a Chinese
// one.
constexpr char kChina[] = "CN";

class LibPhoneNumberLibrary final : public NumberLibrary {
public:
    // Fills the facts step by step, and each early return leaves the later fields at their
    // defaults. Text that does not parse gives untouched facts; a number that parses but is not
    // valid still gives its country code.
    NumberFacts facts(const QString& text) const override {
        NumberFacts facts;
        PhoneNumber number;
        if (!parse(text.toStdString(), &number))
            return facts;
        std::string significant;
        util_->GetNationalSignificantNumber(number, &significant);
        // The numbering plan strips an IP-call prefix (17951, 12593, ...) as a carrier code;
        // what follows it is dialled as a long-distance number, with its own "0".
        if (!util_->IsValidNumber(number) && number.country_code() == 86 && significant.starts_with('0')) {
            PhoneNumber rest;
            // In this second parse the leading 0 counts as the long-distance prefix and falls
            // away. The first result is replaced only by a valid one, so a failed attempt changes
            // nothing.
            if (parse(significant, &rest) && util_->IsValidNumber(rest)) {
                number = rest;
                significant.clear(); // the library appends to what the string holds
                util_->GetNationalSignificantNumber(number, &significant);
            }
        }
        facts.countryCode = number.country_code();
        if (!util_->IsValidNumber(number)) {
            // Short service numbers are not valid as full numbers, so they are looked up here;
            // region and area code stay empty for them.
            if (number.country_code() == 86 && shortNumbers_.IsValidShortNumberForRegion(number, kChina)) {
                facts.kind = NumberFacts::Kind::Service;
                facts.national = QString::fromStdString(significant);
            }
            return facts;
        }
        facts.region = QString::fromStdString(geocoder_.GetDescriptionForNumber(number, chinese_));
        if (number.country_code() != 86) {
            // Country code 49 with the significant number 30123456 becomes "004930123456".
            facts.national = QStringLiteral("00%1").arg(number.country_code()) + QString::fromStdString(significant);
            facts.kind = util_->GetNumberType(number) == PhoneNumberUtil::MOBILE ? NumberFacts::Kind::Mobile
                                                                                  : NumberFacts::Kind::Other;
            return facts;
        }
        facts.national = QString::fromStdString(significant);
        switch (util_->GetNumberType(number)) {
        case PhoneNumberUtil::MOBILE:
            facts.kind = NumberFacts::Kind::Mobile;
            break;
        case PhoneNumberUtil::FIXED_LINE:
        case PhoneNumberUtil::FIXED_LINE_OR_MOBILE: {
            facts.kind = NumberFacts::Kind::FixedLine;
            // The significant number 1012345678 becomes "01012345678"; with an area code length of
            // 2, left(3) below gives "010". A length of 0 means no geographical area code, and
            // areaCode stays empty.
            facts.national.prepend(u'0');
            const int areaLength = util_->GetLengthOfGeographicalAreaCode(number);
            if (areaLength > 0)
                facts.areaCode = facts.national.left(areaLength + 1);
            break;
        }
        case PhoneNumberUtil::TOLL_FREE:
            facts.kind = NumberFacts::Kind::TollFree;
            break;
        case PhoneNumberUtil::SHARED_COST:
            facts.kind = NumberFacts::Kind::SharedCost;
            break;
        default:
            facts.kind = NumberFacts::Kind::Other;
            break;
        }
        return facts;
    }

private:
    bool parse(const std::string& text, PhoneNumber* number) const {
        return util_->Parse(text, kChina, number) == PhoneNumberUtil::NO_PARSING_ERROR;
    }

    // The library's shared instance, which this class does not own or delete.
    const PhoneNumberUtil* util_ = PhoneNumberUtil::GetInstance();
    ShortNumberInfo shortNumbers_;
    PhoneNumberOfflineGeocoder geocoder_;
    icu::Locale chinese_{"zh", "CN"};
};

} // namespace

// A failed allocation gives null instead of an exception across the C interface. Nothing here
// keeps or frees the object.
extern "C" Q_DECL_EXPORT NumberLibrary* velmora_create_number_library() {
    return new (std::nothrow) LibPhoneNumberLibrary();
}

// The interface number compiled into this module, which a loader can compare with its own.
extern "C" Q_DECL_EXPORT int velmora_number_library_interface() {
    return kNumberLibraryInterface;
}
