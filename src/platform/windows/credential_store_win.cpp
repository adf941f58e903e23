// The vault on the Windows Credential Manager: one generic credential per
// record, target name "{account}.{service}", the secret as UTF-16 without a
// terminating zero. Windows caps a generic secret at 2,560 bytes.
#include <windows.h>
#include <wincred.h>

#include <memory>
#include <vector>

#include "platform/credential_store.h"
#include "platform/windows/windows_services.h"

namespace nuvark::platform {
namespace {

// Asks the system for the message of `code` in a buffer it allocates, hence the LocalFree; when no
// message is found it falls back to "Windows error N". Trailing newlines, spaces and periods are
// stripped so the text can sit inside a longer sentence, e.g. "Element not found.\r\n" becomes
// "Element not found".
std::string last_error_text(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n ? std::wstring(buf, n) : L"Windows error " + std::to_wstring(code);
  if (buf) LocalFree(buf);
  while (!w.empty() &&
         (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.'))
    w.pop_back();
  return narrow(w);
}

// All three methods derive the same target name from account and service, so a record written for
// account "a" and service "b" is read and erased as "a.b".
class CredentialManagerStore final : public CredentialStore {
 public:
  Result<std::optional<SecretText>> read(const std::string& service,
                                         const std::string& account) override {
    std::wstring target = widen(account + "." + service);
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
      DWORD e = GetLastError();
      // A missing record is not a failure: the answer is an empty optional, kept apart from real
      // errors.
      if (e == ERROR_NOT_FOUND)
        return Result<std::optional<SecretText>>(std::optional<SecretText>{});
      return Result<std::optional<SecretText>>::fail(last_error_text(e));
    }
    // From here the credential is freed with CredFree on every return.
    std::unique_ptr<CREDENTIALW, decltype(&CredFree)> hold(cred, &CredFree);
    // The blob size is in bytes, so halving it gives the UTF-16 character count that write stored.
    std::wstring w(reinterpret_cast<const wchar_t*>(cred->CredentialBlob),
                   cred->CredentialBlobSize / sizeof(wchar_t));
    std::string text = narrow(w);
    // Both the wide copy and the system's buffer are wiped before they are freed; only the
    // narrowed text leaves this method.
    SecureZeroMemory(w.data(), w.size() * sizeof(wchar_t));
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    return Result<std::optional<SecretText>>(
        std::optional<SecretText>(SecretText(std::move(text))));
  }

  Status write(const std::string& service, const std::string& account,
               const std::string& secret) override {
    std::wstring target = widen(account + "." + service);
    std::wstring user = widen(account);
    std::wstring blob = widen(secret);
    std::wstring comment = L"Nuvark POS";
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = user.data();
    cred.Comment = comment.data();
    cred.Persist = CRED_PERSIST_ENTERPRISE;
    // Byte count, not character count: a 3-character secret is stored as 6 bytes.
    cred.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    BOOL ok = CredWriteW(&cred, 0);
    // The error code is taken at once, before the wipe below, so it still belongs to CredWriteW.
    DWORD e = ok ? 0 : GetLastError();
    SecureZeroMemory(blob.data(), blob.size() * sizeof(wchar_t));
    if (!ok) return Status::fail(last_error_text(e));
    return ok_status();
  }

  Status erase(const std::string& service, const std::string& account) override {
    std::wstring target = widen(account + "." + service);
    // Deleting a record that is not there counts as success, so erase can be repeated.
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
      DWORD e = GetLastError();
      if (e != ERROR_NOT_FOUND) return Status::fail(last_error_text(e));
    }
    return ok_status();
  }
};

}  // namespace

std::shared_ptr<CredentialStore> make_credential_manager_store() {
  return std::make_shared<CredentialManagerStore>();
}

}  // namespace nuvark::platform
