// Bytes, texts and handshake parameters for the proxy tests.
#pragma once

#include "Zel/net/ProxyCodec.h"
#include "Zel/net/ProxyHandshake.h"

#include "ZELCommon/ZELString.h"
#include "ZELCommon/StdText.h"

#include <initializer_list>
#include <string>

namespace ProxyTest {

using Proxy::Bytes;

// One byte per char, with no terminator added; zero bytes inside the string are kept.
inline Bytes Ascii(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Joins the parts in the order given; an empty part adds nothing.
inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The length comes from the string, not from a terminator, so zero units inside survive; a null
// buffer gives an empty text.
inline std::wstring Text(const CZELString& s)
{
    return s.GetBuffer() ? std::wstring(s.GetBuffer(), size_t(s.GetLength())) : std::wstring();
}

// Login and password are stored even when auth is false, so a case that needs them used must pass
// true.
inline Proxy::HandshakeParams Params(int type, const std::wstring& host, int port, bool auth = false,
                                     const std::wstring& login = L"", const std::wstring& password = L"")
{
    Proxy::HandshakeParams params;
    params.proxyType = type;
    params.host = FromWide(host);
    params.port = port;
    params.auth = auth;
    params.login = FromWide(login);
    params.password = FromWide(password);
    return params;
}

}  // namespace ProxyTest
