// S/MIME on raw RFC 5322 messages with OpenSSL CMS: detached signing (multipart/signed),
// enveloped encryption, and on receipt decryption and signature checking. Certificates and
// keys come from the certificate stores (platform/certs) unless given explicitly.
#pragma once
#include <string>
#include <vector>

namespace vt {

// The six receive results of one message.
struct SmimeReceiveResult {
  int SignedOnReceipt = 0;  // 1: the message arrived signed
  // 1: every signature matched the content, its signer is trusted, and its certificate is
  // issued to the sender (an address of the certificate equals From's, or Sender's when
  // From names several; case aside)
  int SignaturesValidFlag = 0;
  // The signer: "Name <address>" from its certificate; for a certificate of another address
  // followed by "(the certificate is for <its addresses>, not for the sender <address>)".
  std::string SignerText;
  // The signer's address that is the sender's: the address of the certificate that equals
  // From's, or Sender's when From names several; "" when no signer's does.
  std::string SignerAddress;
  int EncryptedOnReceipt = 0;  // 1: the message arrived encrypted
  int DecryptedFlag = 0;       // 1: it was decrypted with a key of the stores
  std::string EncrypterText;   // the certificate it was decrypted for: "Name <address>"
};

// Unwraps the S/MIME layers of a received message: decrypts with the stores' keys,
// checks signatures against the system CAs and the stores' certificates, and returns the
// message with its own header fields over the inner content. A message that cannot be
// decrypted is returned unchanged (DecryptedFlag 0); one with a bad signature keeps its
// content with SignaturesValidFlag 0. A message without S/MIME is returned as it is.
std::string SmimeProcessIncoming(const std::string& message, SmimeReceiveResult& result);

// Signs and/or encrypts an outgoing message (CRLF line ends): the signer's certificate and
// key are looked up by signerAddress, the recipients' certificates by their addresses (the
// signer's own certificate is added so that the sender can read the sent copy). False with
// an error text naming what is missing.
bool SmimeProtect(const std::string& message, bool sign, bool encrypt, const std::string& signerAddress,
                  const std::vector<std::string>& recipientAddresses, std::string& out, std::string& error);

// The same with explicit PEM certificates and key.
bool SmimeSign(const std::string& message, const std::string& certPem, const std::string& keyPem,
               const std::vector<std::string>& chainPems, std::string& out, std::string& error);
bool SmimeEncrypt(const std::string& message, const std::vector<std::string>& recipientCertPems, std::string& out,
                  std::string& error);

}  // namespace vt
