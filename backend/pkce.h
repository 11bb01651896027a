#pragma once

// Proof Key for Code Exchange (RFC 7636, method S256) for the OAuth sign-in.

#include <QString>

namespace backend::pkce {

// 86 characters of the base64url alphabet (a subset of the unreserved set),
// from 64 bytes of the operating system's random generator.
QString generateVerifier();

// base64url(SHA-256(ASCII(verifier))) without padding: 43 characters.
QString challengeS256(const QString& verifier);

}  // namespace backend::pkce
