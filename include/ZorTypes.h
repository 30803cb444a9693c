// Basic types shared by the module and its host.
//
// Every record that crosses the host boundary is laid out with these types, so
// their sizes are fixed: wide characters are 2-byte UTF-16 code units, BOOL and
// HRESULT are 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t HRESULT;
typedef int32_t BOOL;
typedef char16_t WCHAR;
typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int32_t i32;
typedef uint64_t u64;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define ZOR_HR(x) static_cast<HRESULT>(static_cast<uint32_t>(x))

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = ZOR_HR(0x80004005u);
constexpr HRESULT E_POINTER = ZOR_HR(0x80004003u);
constexpr HRESULT E_ABORT = ZOR_HR(0x80004004u);
constexpr HRESULT E_NOTIMPL = ZOR_HR(0x80004001u);
constexpr HRESULT E_INVALIDARG = ZOR_HR(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = ZOR_HR(0x8007000Eu);
// The worker pool's wait timed out.
constexpr HRESULT ZOR_E_TIMEOUT = ZOR_HR(0xE0000102u);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// Length of every path field that crosses the interface, terminator included.
constexpr int ZOR_MAX_PATH = 260;

// Stand-ins for the host's XML DOM node and for the image holder; both are
// defined by the module's platform and image layers.
class IXMLDOMNode;
class CImageHolder;
namespace ZORImageUtility { class CImageBase; }
