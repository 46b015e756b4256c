// The responses that the outside libraries Marrin ("MD5SumFromChal") and Marrin2 ("GetResponse")
// give to a Real/Helix server's challenges. The libraries of the original platform are not
// available, and their algorithms are not known: these stand-ins compute the responses with MD5
// from the challenge texts, and the loopback Real server of the tests checks them with the same
// code. A real Helix server would not accept them.
#pragma once

#include <string>

// The RealChallenge2 response to a RealChallenge1 text: 32 lower-case hexadecimal digits.
std::string RealChallengeResponse(const std::string& challenge1);
// The RN5 response from the challenge text (behind "WWW-Authenticate: RN5 "), the user name and
// the password: 32 lower-case hexadecimal digits.
std::string RealRn5Response(const std::string& challenge, const std::string& user, const std::string& password);
