#pragma once

#include <QString>
#include <QtGlobal>

// Names and values of Velmora's telephony service, those of the classic line-device interface:
// the result codes (the user reads them in hexadecimal in "LineN Error:" messages), call and
// line states, disconnect modes, caller-ID flags and media modes.
namespace Tapi {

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

// "80000048" for a negative result: the result as an unsigned upper-case hexadecimal number.
QString resultHex(qint32 result);

} // namespace Tapi
