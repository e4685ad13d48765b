#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

// Names, values and record layouts of Velmora's telephony service. The service follows the
// conventions of the classic line-device interface: opaque 32-bit handles, negative results for
// errors, variable-size records that start with their total size, and notifications delivered
// to one callback.
namespace Tapi {

using HLineApp = quint32;
using HLine = quint32;
using HCall = quint32;

// Results. 0 is success; errors are negative when read as a signed 32-bit value.
inline constexpr qint32 kSuccess = 0;
inline constexpr qint32 LINEERR_ALLOCATED = qint32(0x80000001u);
inline constexpr qint32 LINEERR_BADDEVICEID = qint32(0x80000002u);
inline constexpr qint32 LINEERR_CALLUNAVAIL = qint32(0x80000007u);
inline constexpr qint32 LINEERR_INCOMPATIBLEAPIVERSION = qint32(0x8000000Cu);
inline constexpr qint32 LINEERR_INCOMPATIBLEEXTVERSION = qint32(0x8000000Du);
inline constexpr qint32 LINEERR_INVALAPPHANDLE = qint32(0x80000015u);
inline constexpr qint32 LINEERR_INVALADDRESS = qint32(0x80000019u);
inline constexpr qint32 LINEERR_INVALCALLHANDLE = qint32(0x80000018u);
inline constexpr qint32 LINEERR_INVALCALLSTATE = qint32(0x8000001Cu);
inline constexpr qint32 LINEERR_INVALLINEHANDLE = qint32(0x8000002Bu);
inline constexpr qint32 LINEERR_INVALLINESTATE = qint32(0x8000002Cu);
inline constexpr qint32 LINEERR_INVALMEDIAMODE = qint32(0x8000002Fu);
inline constexpr qint32 LINEERR_INVALPOINTER = qint32(0x80000035u);
inline constexpr qint32 LINEERR_INVALPRIVSELECT = qint32(0x80000036u);
inline constexpr qint32 LINEERR_NODEVICE = qint32(0x80000042u);
inline constexpr qint32 LINEERR_NOMEM = qint32(0x80000044u);
inline constexpr qint32 LINEERR_RESOURCEUNAVAIL = qint32(0x80000047u);
inline constexpr qint32 LINEERR_OPERATIONFAILED = qint32(0x80000048u);
inline constexpr qint32 LINEERR_OPERATIONUNAVAIL = qint32(0x80000049u);
inline constexpr qint32 LINEERR_STRUCTURETOOSMALL = qint32(0x8000004Du);
inline constexpr qint32 LINEERR_UNINITIALIZED = qint32(0x80000050u);
inline constexpr qint32 LINEERR_REINIT = qint32(0x80000052u);

// Notification messages (the callback's second argument).
inline constexpr quint32 LINE_CALLINFO = 1;
inline constexpr quint32 LINE_CALLSTATE = 2;
inline constexpr quint32 LINE_CLOSE = 3;
inline constexpr quint32 LINE_LINEDEVSTATE = 8;
inline constexpr quint32 LINE_REPLY = 12;
inline constexpr quint32 LINE_APPNEWCALL = 23;

inline constexpr quint32 LINECALLSTATE_IDLE = 0x1;
inline constexpr quint32 LINECALLSTATE_OFFERING = 0x2;
inline constexpr quint32 LINECALLSTATE_DIALING = 0x10;
inline constexpr quint32 LINECALLSTATE_CONNECTED = 0x100;
inline constexpr quint32 LINECALLSTATE_PROCEEDING = 0x200;
inline constexpr quint32 LINECALLSTATE_DISCONNECTED = 0x4000;

inline constexpr quint32 LINEDISCONNECTMODE_NORMAL = 0x1;
inline constexpr quint32 LINEDISCONNECTMODE_UNKNOWN = 0x2;
inline constexpr quint32 LINEDISCONNECTMODE_BUSY = 0x20;
inline constexpr quint32 LINEDISCONNECTMODE_NOANSWER = 0x40;
inline constexpr quint32 LINEDISCONNECTMODE_UNAVAIL = 0x800;
inline constexpr quint32 LINEDISCONNECTMODE_NODIALTONE = 0x1000;

inline constexpr quint32 LINEDEVSTATE_RINGING = 0x2;
inline constexpr quint32 LINEDEVSTATE_DISCONNECTED = 0x40;
inline constexpr quint32 LINEDEVSTATE_CONNECTED = 0x20;

inline constexpr quint32 LINECALLINFOSTATE_CALLERID = 0x8000;

// Line features of a device's capabilities.
inline constexpr quint32 LINEFEATURE_MAKECALL = 0x8;

// Caller-ID flags of a call record.
inline constexpr quint32 LINECALLPARTYID_BLOCKED = 0x1;
inline constexpr quint32 LINECALLPARTYID_OUTOFAREA = 0x2;
inline constexpr quint32 LINECALLPARTYID_NAME = 0x4;
inline constexpr quint32 LINECALLPARTYID_ADDRESS = 0x8;
inline constexpr quint32 LINECALLPARTYID_UNKNOWN = 0x20;
inline constexpr quint32 LINECALLPARTYID_UNAVAIL = 0x40;

inline constexpr quint32 LINEMEDIAMODE_UNKNOWN = 0x2;
inline constexpr quint32 LINEMEDIAMODE_INTERACTIVEVOICE = 0x4;
inline constexpr quint32 LINEMEDIAMODE_AUTOMATEDVOICE = 0x8;
inline constexpr quint32 LINEMEDIAMODE_DATAMODEM = 0x10;
inline constexpr quint32 LINEMEDIAMODE_G3FAX = 0x20;

inline constexpr quint32 LINECALLPRIVILEGE_NONE = 0x1;
inline constexpr quint32 LINECALLPRIVILEGE_MONITOR = 0x2;
inline constexpr quint32 LINECALLPRIVILEGE_OWNER = 0x4;

// API versions the service speaks.
inline constexpr quint32 kLowestApiVersion = 0x10003;
inline constexpr quint32 kHighestApiVersion = 0x20002;

// The line callback: device handle, message, callback instance, three parameters.
using LineCallback = std::function<void(quint32 hDevice, quint32 message, quintptr instance, quintptr param1,
                                        quintptr param2, quintptr param3)>;

struct LineExtensionId {
    quint32 id0 = 0, id1 = 0, id2 = 0, id3 = 0;
};

// A variable-size record: a fixed part of 32-bit little-endian fields followed by a variable
// part holding texts. Offsets of texts count from the start of the record; the record's first
// field is its total size.
class VarRecord {
public:
    quint32 dwTotalSize() const { return field(0); }
    quint32 dwNeededSize() const { return field(4); }
    quint32 dwUsedSize() const { return field(8); }

    const QByteArray& bytes() const { return bytes_; }

    // The text at offset: read byte by byte from the start of the record, stopping at the first
    // zero byte, after size + 1 bytes, or at the end of the record; decoded as code page 936,
    // so a line name with Chinese characters reads back whole (ASCII reads one character per
    // byte). A size of 0 means there is no text.
    QString textAt(quint32 offset, quint32 size) const;

    quint32 field(int offset) const;
    void setField(int offset, quint32 value);

    // Clears the record and sets its used and needed sizes to fixed.
    void reset(quint32 fixedSize);
    // Stores text (code page 936, zero-terminated) in the variable part; size and offset go
    // into the given fields, or both stay 0 when the record is too small (the needed size says
    // how much was missing).
    void putText(const QByteArray& text, int sizeField, int offsetField);

protected:
    explicit VarRecord(quint32 totalSize);
    // A record as it was received, its total size being its length.
    explicit VarRecord(QByteArray bytes) : bytes_(std::move(bytes)) {}

private:
    QByteArray bytes_;
};

// Capabilities of a line device.
class LineDevCaps : public VarRecord {
public:
    static constexpr quint32 kFixedSize = 240;
    static constexpr quint32 kDefaultSize = 2241;

    explicit LineDevCaps(quint32 totalSize = kDefaultSize) : VarRecord(totalSize) {}

    quint32 dwLineNameSize() const { return field(kLineNameSize); }
    quint32 dwLineNameOffset() const { return field(kLineNameOffset); }
    quint32 dwMediaModes() const { return field(kMediaModes); }
    quint32 dwLineFeatures() const { return field(kLineFeatures); }
    QString lineName() const { return textAt(dwLineNameOffset(), dwLineNameSize()); }

    static constexpr int kLineNameSize = 28;
    static constexpr int kLineNameOffset = 32;
    static constexpr int kMediaModes = 76;
    static constexpr int kLineFeatures = 212;
};

// Information about a call.
class LineCallInfo : public VarRecord {
public:
    static constexpr quint32 kFixedSize = 296;
    static constexpr quint32 kDefaultSize = 2297;

    explicit LineCallInfo(quint32 totalSize = kDefaultSize) : VarRecord(totalSize) {}

    HLine hLine() const { return field(kLine); }
    quint32 dwCallState() const { return field(kCallState); }
    quint32 dwCallerIDFlags() const { return field(kCallerIdFlags); }
    quint32 dwCallerIDSize() const { return field(kCallerIdSize); }
    quint32 dwCallerIDOffset() const { return field(kCallerIdOffset); }
    quint32 dwCallerIDNameSize() const { return field(kCallerIdNameSize); }
    quint32 dwCallerIDNameOffset() const { return field(kCallerIdNameOffset); }
    QString callerId() const { return textAt(dwCallerIDOffset(), dwCallerIDSize()); }
    QString callerIdName() const { return textAt(dwCallerIDNameOffset(), dwCallerIDNameSize()); }

    static constexpr int kLine = 12;
    static constexpr int kCallState = 96;
    static constexpr int kCallerIdFlags = 104;
    static constexpr int kCallerIdSize = 108;
    static constexpr int kCallerIdOffset = 112;
    static constexpr int kCallerIdNameSize = 116;
    static constexpr int kCallerIdNameOffset = 120;
};

// "80000048" for a negative result: the result as an unsigned upper-case hexadecimal number.
QString resultHex(qint32 result);

} // namespace Tapi
