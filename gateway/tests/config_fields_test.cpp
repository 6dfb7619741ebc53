/*
 * Unit tests of the field helpers in velcor_config_ops: range checks of numeric text, formatted
 * string fields cut to 127 characters, text views, the defaults of a cleared record, and clearing
 * of strings and codecs. They also cover the dump functions that print groups of a record to the
 * toolkit log. The ConfigDump fixture captures those lines at level 1, with prefix mask 0, over a
 * record holding only defaults, so counts and positions of lines can be matched exactly.
 */
#include <cstring>
#include <string>

#include "gateway/config/velcor_config_ops.h"
#include "gateway/tests/applog_fixture.h"

namespace {

// One check: the text, an inclusive range, and the expected result (1 accepted, 0 refused).
struct NumberCase {
    const char* text;
    int32_t minimum;
    int32_t maximum;
    int expected;
};

TEST(ConfigFields, CheckNumber)
{
    // Only plain decimal digits pass: a sign, a space, a suffix, empty text or null is refused.
    // When maximum is not above minimum, only the minimum is applied: "99999" passes 10..10 and
    // "6" passes 5..0. "4294967296" is still refused under 0..0. Leading zeros count toward the
    // length: 32 characters pass and 33 fail.
    const NumberCase cases[] = {
        {"3600", 5, 3600, 1}, {"3601", 5, 3600, 0}, {"4", 5, 3600, 0},     {"5", 5, 3600, 1},
        {"-5", 0, 10, 0},     {"007", 5, 3600, 1},  {"10", 10, 10, 1},     {"99999", 10, 10, 1},
        {"20s", 5, 3600, 0},  {" 20", 5, 3600, 0},  {"+20", 5, 3600, 0},   {"", 0, 10, 0},
        {nullptr, 0, 10, 0},  {"6", 5, 0, 1},       {"4294967296", 0, 0, 0},
        {"000000000000000000000000000000001", 0, 10, 0},  // 33 characters
        {"00000000000000000000000000000001", 0, 10, 1},   // 32 characters
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(velcor_config_check_number(c.text, c.minimum, c.maximum), c.expected)
            << (c.text ? c.text : "(null)") << " " << c.minimum << ".." << c.maximum;
}

TEST(ConfigFields, SetStrFormatsAndCutsAt127)
{
    velcor_config_str field{};
    // The format is applied as in printf, and ptr points to the field's own text, with len 6 for
    // "host:7".
    velcor_config_set_str(&field, "%s:%d", "host", 7);
    EXPECT_STREQ(field.text, "host:7");
    EXPECT_EQ(field.ptr, field.text);
    EXPECT_EQ(field.len, 6u);

    std::string longText(300, 'x');
    // A 300-character result is cut to 127 characters, and len matches the cut text.
    velcor_config_set_str(&field, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(field.text), 127u);
    EXPECT_EQ(field.len, 127u);
    EXPECT_EQ(field.ptr, field.text);

    std::string percent = "100%s";
    // A percent sign inside an argument is copied as it is and not read again as a format.
    velcor_config_set_str(&field, "%s", percent.c_str());
    EXPECT_STREQ(field.text, "100%s");
}

TEST(ConfigFields, TextView)
{
    // The view keeps the caller's pointer, but len stops before the trailing newline: "abc\n"
    // gives 3.
    velcor_config_view view = velcor_config_text_view("abc\n");
    EXPECT_STREQ(view.ptr, "abc\n");
    EXPECT_EQ(view.len, 3u);
    view = velcor_config_text_view(nullptr);
    EXPECT_EQ(view.ptr, nullptr);
    EXPECT_EQ(view.len, 0u);
    // An empty text gives the same null view as a null pointer.
    view = velcor_config_text_view("");
    EXPECT_EQ(view.ptr, nullptr);
    EXPECT_EQ(view.len, 0u);
}

TEST(ConfigFields, DefaultsOfAClearedRecord)
{
    velcor_config config;
    std::memset(&config, 0, sizeof config);
    // Defaults enable only codec 0 (PCMU, type 0, 20 ms, 8000 Hz, mono). The other codecs stay
    // zeroed, with ptime 0, and no account is active. Reading a file later gives those codecs 20
    // ms.
    velcor_config_set_defaults(&config);
    int enabled = 0;
    for (const velcor_config_codec& codec : config.codecs)
        enabled += codec.status;
    EXPECT_EQ(enabled, 1);
    EXPECT_STREQ(config.codecs[0].name.ptr, "PCMU");
    EXPECT_EQ(config.codecs[0].payload_type, 0);
    EXPECT_EQ(config.codecs[0].ptime, 20);
    EXPECT_EQ(config.codecs[0].clockrate, 8000);
    EXPECT_EQ(config.codecs[0].channelcount, 1);
    EXPECT_EQ(config.codecs[1].name.ptr, nullptr);
    EXPECT_EQ(config.codecs[1].ptime, 0);
    for (const velcor_config_account& account : config.accounts) {
        EXPECT_EQ(account.active, 0);
        EXPECT_EQ(account.user_tid_name.ptr, nullptr);
    }
    EXPECT_EQ(config.mg_port, 2944);
    EXPECT_EQ(config.mgc_port, 2945);
    EXPECT_EQ(config.bak_mgc_port, 2945);
    EXPECT_EQ(config.rtp_port, 4000);
    EXPECT_STREQ(config.prefix_name.ptr, "RTP");
    EXPECT_EQ(config.prefix_name.len, 3u);
    EXPECT_STREQ(config.configuration_file, "./mmp_cfg.xml");
    EXPECT_EQ(config.log_level, 0);
    EXPECT_EQ(config.t38_enable, 1);
    EXPECT_EQ(config.ipc_client_port, 54547);
    EXPECT_EQ(config.slic.number_of_lines, 2);
    EXPECT_EQ(config.slic.bitmap_of_lines, 3);
    EXPECT_EQ(config.adaptation_rate, 20000);
    EXPECT_EQ(config.dial_between_long_time, 15);
    EXPECT_EQ(config.digitmap_short_time, 5);
    EXPECT_EQ(config.host_addr.ptr, nullptr);
}

TEST(ConfigFields, ClearStringsAndCodecs)
{
    velcor_config config;
    std::memset(&config, 0, sizeof config);
    velcor_config_set_defaults(&config);
    velcor_config_set_str(&config.mgc_ip, "%s", "10.0.0.1");
    // Clearing points each string field at its own empty text with len 0, rather than setting it
    // to null.
    velcor_config_clear_strings(&config);
    velcor_config_str* cleared[] = {&config.host_name, &config.host_addr, &config.mgc_ip, &config.bak_mgc_ip,
                                    &config.mid};
    for (velcor_config_str* field : cleared) {
        EXPECT_EQ(field->ptr, field->text);
        EXPECT_EQ(field->len, 0u);
        EXPECT_STREQ(field->text, "");
    }
    velcor_config_clear_codecs(&config);
    // After clearing, codecs are disabled and have empty names, not null ones.
    for (const velcor_config_codec& codec : config.codecs) {
        EXPECT_EQ(codec.status, 0);
        EXPECT_STREQ(codec.name.ptr, "");
    }
}

class ConfigDump : public AppLogCapture {
protected:
    void SetUp() override
    {
        AppLogCapture::SetUp();
        velcor_log_set_level(1);
        velcor_log_set_prefix_mask(0);
        std::memset(&config, 0, sizeof config);
        velcor_config_set_defaults(&config);
    }
    velcor_config config;
};

TEST_F(ConfigDump, SetStrWithoutFieldLogsError)
{
    // A null field writes exactly one error line to the toolkit log and changes nothing.
    velcor_config_set_str(nullptr, "%s", "x");
    ASSERT_EQ(toolkitLines.size(), 1u);
    EXPECT_EQ(toolkitLines[0].mask, ZN_LOG_ERROR);
    EXPECT_NE(toolkitLines[0].text.find("): illegal value,input params is NULL!"), std::string::npos);
}

TEST_F(ConfigDump, MgGroupPrintsEveryFieldAtLevelOne)
{
    velcor_config_set_str(&config.mgc_ip, "%s", "192.0.2.1");
    velcor_config_dump_mg(&config);
    // At level 1 the MG dump writes 18 lines: a header with the error mask, beginning with the
    // function's name, then one line per field. The mgc address is the sixth line.
    ASSERT_EQ(toolkitLines.size(), 18u);
    EXPECT_EQ(toolkitLines[0].mask, ZN_LOG_ERROR);
    EXPECT_EQ(toolkitLines[0].text.rfind("velcor_config_dump_mg(", 0), 0u);
    EXPECT_NE(toolkitLines[0].text.find("): Media Gateway Configuration"), std::string::npos);
    EXPECT_NE(toolkitLines[5].text.find("): \tmgc address: 192.0.2.1"), std::string::npos);
    EXPECT_NE(toolkitLines[1].text.find("): \tmg port: 2944"), std::string::npos);
    EXPECT_NE(toolkitLines[10].text.find("): \tregister timeout: 300"), std::string::npos);
}

TEST_F(ConfigDump, CodecsAndAccountsDumpOnlyEnabledAndActiveEntries)
{
    velcor_config_dump_codecs(&config);
    // A header, seven lines for the one enabled codec, and one further line; disabled codecs print
    // nothing.
    ASSERT_EQ(toolkitLines.size(), 1u + 7u + 1u);
    EXPECT_NE(toolkitLines[1].text.find("): \tCodec: PCMU "), std::string::npos);
    EXPECT_NE(toolkitLines[7].text.find("): \trfc2198: pt=0 depth: 0 use_primary_pt: 0 rfc2833: 0"), std::string::npos);

    toolkitLines.clear();
    velcor_config_dump_accounts(&config);
    // With no active account nothing is printed, not even a header.
    EXPECT_TRUE(toolkitLines.empty());
    config.accounts[1].active = 1;
    config.accounts[1].port_id = 1;
    velcor_config_set_str(&config.accounts[1].user_tid_name, "%s", "aaln/2");
    velcor_config_dump_accounts(&config);
    // One active account gives four lines, with its line id and its name.
    ASSERT_EQ(toolkitLines.size(), 4u);
    EXPECT_NE(toolkitLines[1].text.find("): local_line_id: 1"), std::string::npos);
    EXPECT_NE(toolkitLines[2].text.find("): \tname: aaln/2"), std::string::npos);
}

TEST_F(ConfigDump, NothingAtLevelZero)
{
    // At level 0 both dumps are silent; at level 1 the jitter dump writes five lines, and the
    // adaptation rate comes last.
    velcor_log_set_level(0);
    velcor_config_dump_logging(&config);
    velcor_config_dump_jitter(&config);
    EXPECT_TRUE(toolkitLines.empty());
    velcor_log_set_level(1);
    velcor_config_dump_jitter(&config);
    ASSERT_EQ(toolkitLines.size(), 5u);
    EXPECT_NE(toolkitLines[4].text.find("): adaptation_rate: 20000"), std::string::npos);
}

}  // namespace
