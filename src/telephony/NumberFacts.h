#pragma once

#include <QString>

// What the numbering plan says about one telephone number: its kind, the form it is dialled in
// inside China, a fixed line's area code and the place it belongs to. Answered by
// libphonenumber and its Chinese geocoding data, in a module of their own (PhoneNumbers.h):
// linked into the program, they and the protobuf and abseil libraries under them would weigh on
// every start.
struct NumberFacts {
    enum class Kind {
        Unknown,    // not a number the numbering plan knows
        Mobile,     // 手机
        FixedLine,  // 固定电话
        TollFree,   // 800: free for the caller
        SharedCost, // 400: one number for the whole country
        Service,    // short numbers such as 10086 or 95555
        Other,      // a valid number of another kind (paging, VoIP, personal numbers ...)
    };
    Kind kind = Kind::Unknown;
    int countryCode = 0; // 86 for China; 0 when the text is no number
    // As dialled inside China, with +86, 0086 or an IP-call prefix taken off: "13912345678",
    // "01065881234", "4008123456", "10086"; abroad "00" + country code + number. Empty for
    // Unknown.
    QString national;
    QString areaCode; // a Chinese fixed line's area code with its "0" ("010", "0755"); else empty
    QString region;   // the geocoding data's place in Chinese ("江苏省常州市", "北京市", "中国", "美国")
};

// The module's one object; its answers depend only on the text.
class NumberLibrary {
public:
    virtual ~NumberLibrary() = default;
    virtual NumberFacts facts(const QString& text) const = 0;
};

// The module's entry point: a new library object, owned by the caller.
using CreateNumberLibrary = NumberLibrary* (*)();
inline constexpr char kCreateNumberLibrarySymbol[] = "velmora_create_number_library";
// Answers kNumberLibraryInterface; a module of another build that does not is refused rather
// than called through a different layout. Change the number with any change above.
using NumberLibraryInterface = int (*)();
inline constexpr char kNumberLibraryInterfaceSymbol[] = "velmora_number_library_interface";
inline constexpr int kNumberLibraryInterface = 1;
