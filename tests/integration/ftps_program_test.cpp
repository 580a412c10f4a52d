// The korval program in batch mode over TLS, as a script runs it: ftpes://
// and ftps:// URLs, profiles with TLSMODE and TLSPIN, and a self-signed
// certificate that ends the run unless -t or TLSPIN trusts it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "config/password_encoding.h"
#include "tests/support/program_run.h"
#include "tests/support/real_ftp_server.h"
#include "tests/support/scripted_ftp_server.h"
#include "tests/support/temporary_directory.h"

namespace korval::testing {
namespace {

class TlsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(local_.CreateDirectory("config")); }
  // korval in the local directory with `ini` as its KORVAL.INI.
  ProgramResult Korval(std::vector<std::string> arguments, const std::string& ini = "") {
    const std::string iniPath = local_.FilePath("test.ini").string();
    EXPECT_TRUE(local_.WriteFile("test.ini", "[_config_]\nBELL=0\n" + ini));
    arguments.insert(arguments.begin(), {"-i", iniPath});
    ProgramRun run{KorvalProgramPath(), arguments, local_.Path().string(),
                   {"HOME=" + local_.Path().string(), "XDG_CONFIG_HOME=" + local_.FilePath("config").string()}};
    return RunProgram(run);
  }
  static std::string Url(const char* scheme, const RealFtpServer& server, const std::string& path) {
    return std::string(scheme) + "://" + server.User() + ":" + server.Password() + "@127.0.0.1:" +
           std::to_string(server.Port()) + path;
  }
  static std::string Profile(const std::string& name, const RealFtpServer& server, int tlsMode,
                             const std::string& pin) {
    return "[" + name + "]\nHOST=127.0.0.1\nPORT=" + std::to_string(server.Port()) + "\nUID=" + server.User() +
           "\nPWD=" + config::EncodePassword(server.User(), server.Password()) + "\nPASVMODE=1\nTLSMODE=" +
           std::to_string(tlsMode) + (pin.empty() ? "" : "\nTLSPIN=" + pin) + "\n";
  }

  TemporaryDirectory local_;
};

TEST_F(TlsProgramTest, SelfSignedCertificateEndsTheRunUnlessTrustedByFingerprint) {
  for (ServerKind kind : {ServerKind::Vsftpd, ServerKind::Pyftpdlib}) {
    SCOPED_TRACE(ServerKindName(kind));
    RealFtpServer server(kind, ServerTls::Explicit);
    ASSERT_TRUE(server.Start()) << server.Error();
    const std::string content = PatternBytes(11, 700000);
    ASSERT_TRUE(server.WriteFile("data.bin", content));

    // No terminal, nothing that trusts it: refused, naming the problem and
    // the fingerprint to trust it by.
    std::filesystem::remove(local_.FilePath("xferlog.txt"));
    ProgramResult refused = Korval({Url("ftpes", server, "/data.bin"), "local:refused.bin"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Connect failed to 127.0.0.1"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("self-signed certificate"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(server.CertificateFingerprint()), std::string::npos) << refused.err;
    EXPECT_FALSE(local_.ReadFile("refused.bin").has_value());
    std::optional<std::string> log = local_.ReadFile("xferlog.txt");
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->find("USER "), std::string::npos) << *log;

    // -t with the fingerprint: received byte for byte, then sent back.
    ProgramResult trusted =
        Korval({"-t", server.CertificateFingerprint(), Url("ftpes", server, "/data.bin"), "local:got.bin"});
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err;
    EXPECT_EQ(local_.ReadFile("got.bin"), content);
    ProgramResult sent = Korval(
        {"-t", server.CertificateFingerprint(), "local:" + local_.FilePath("got.bin").string(),
         Url("ftpes", server, "/back.bin")});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(server.ReadFile("back.bin"), content);

    // The profile's TLSPIN, found by the host's name.
    ProgramResult pinned = Korval({"tlshost:/data.bin", "local:pinned.bin"},
                                  Profile("tlshost", server, 2, server.CertificateFingerprint()));
    EXPECT_EQ(pinned.exitCode, 0) << pinned.err;
    EXPECT_EQ(local_.ReadFile("pinned.bin"), content);
  }
}

TEST_F(TlsProgramTest, ACertificateOtherThanTheStoredOneIsRefused) {
  RealFtpServer server(ServerKind::Vsftpd, ServerTls::Explicit);
  RealFtpServer other(ServerKind::Vsftpd, ServerTls::Explicit);
  ASSERT_TRUE(server.Start()) << server.Error();
  ASSERT_TRUE(other.Start()) << other.Error();
  ASSERT_TRUE(server.WriteFile("data.bin", "x"));
  ProgramResult result =
      Korval({"tlshost:/data.bin", "local:data.bin"}, Profile("tlshost", server, 2, other.CertificateFingerprint()));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("another certificate than the one trusted in TLSPIN"), std::string::npos) << result.err;
  EXPECT_FALSE(local_.ReadFile("data.bin").has_value());
}

TEST_F(TlsProgramTest, FtpsUrlsUseImplicitTls) {
  RealFtpServer server(ServerKind::Vsftpd, ServerTls::Implicit);
  ASSERT_TRUE(server.Start()) << server.Error();
  const std::string content = PatternBytes(5, 300001);
  ASSERT_TRUE(server.WriteFile("data.bin", content));
  ProgramResult result =
      Korval({"-t", server.CertificateFingerprint(), Url("ftps", server, "/data.bin"), "local:got.bin"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(local_.ReadFile("got.bin"), content);
}

TEST_F(TlsProgramTest, AServerWithoutTlsNeverSeesTheCredentialsOfAnFtpesUrl) {
  ScriptedFtpServer server;
  server.Send("220 plain only\r\n").Expect("AUTH TLS").Reply("502 AUTH not implemented.");
  server.Start();
  ProgramResult result = Korval({"ftpes://anna:secret@127.0.0.1:" + std::to_string(server.Port()) + "/f.txt"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("does not offer TLS"), std::string::npos) << result.err;
  for (const std::string& line : server.Transcript()) {
    EXPECT_EQ(line.find("USER"), std::string::npos) << line;
    EXPECT_EQ(line.find("PASS"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace korval::testing
