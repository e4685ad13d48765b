#include "exchange/TextCharset.h"

#include <cerrno>
#include <iconv.h>

namespace TextCharset {

namespace {

class Converter {
public:
    explicit Converter(const QByteArray& from) : cd_(iconv_open("UTF-8", from.constData())) {}
    ~Converter() {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

bool known(const QByteArray& charset) {
    return !charset.isEmpty() && Converter(charset).valid();
}

namespace {

// Converts the bytes a slice at a time, handing each converted slice to keep; false when the
// character set is unknown or the bytes are not valid in it.
template <typename Keep>
bool convert(const QByteArray& charset, QByteArrayView bytes, Keep keep) {
    if (charset.isEmpty())
        return false;
    Converter converter(charset);
    if (!converter.valid())
        return false;
    constexpr size_t kSlice = 1 << 16;
    char buffer[kSlice];
    char* in = const_cast<char*>(bytes.data()); // iconv's interface; the bytes are not written
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = kSlice;
        const size_t done = iconv(converter.handle(), &in, &inLeft, &outPtr, &outLeft);
        keep(buffer, qsizetype(kSlice - outLeft));
        if (done == size_t(-1) && errno != E2BIG)
            return false; // an invalid or incomplete sequence
    }
    char* outPtr = buffer;
    size_t outLeft = kSlice;
    if (iconv(converter.handle(), nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return false;
    keep(buffer, qsizetype(kSlice - outLeft));
    return true;
}

} // namespace

std::optional<QByteArray> toUtf8(const QByteArray& charset, QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    if (!convert(charset, bytes, [&out](const char* data, qsizetype size) { out.append(data, size); }))
        return std::nullopt;
    return out;
}

bool valid(const QByteArray& charset, QByteArrayView bytes) {
    return convert(charset, bytes, [](const char*, qsizetype) {});
}

std::optional<QString> decode(const QByteArray& charset, QByteArrayView bytes) {
    const std::optional<QByteArray> utf8 = toUtf8(charset, bytes);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

} // namespace TextCharset
