/*
 * Checks the XML writer against xmllint: documents are parsed, written back with xmlText and
 * passed to xmllint --noout, and a tree whose attribute and text hold quotes, tabs and markup
 * characters is written and read back through xmllint's XPath. The three input documents are a
 * plain nested config, one with a prolog, DTD entities, character references and CDATA, and one
 * given as raw bytes with a byte-order mark. Both tests skip when xmllint is not installed.
 */
#include <string>

#include <gtest/gtest.h>

#include "gateway/tests/velcor_xml_fixture.h"
#include "gateway/xml/velcor_xml.h"
#include "testing/external_tools.h"
#include "testing/read_file.h"

// What the writer produces is checked by xmllint as well-formed XML, and
// xmllint's own reading of it must give back the texts the tree holds.

namespace {

std::string lint(const std::string& path, const char* options)
{
    int status = -1;
    // Merges stderr into the output so that a failure shows xmllint's own message; the path is
    // single-quoted for the shell.
    const std::string out = runCommand(std::string("xmllint ") + options + " '" + path + "' 2>&1", &status);
    // On success the output is returned as-is, so --noout must give an empty string; a failure
    // gets a prefix and never matches an expected value.
    return status == 0 ? out : "xmllint failed: " + out;
}

TEST(VelcorXmlInterop, WriterOutputIsWellFormed)
{
    if (!haveProgram("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    const std::string documents[] = {
        "<config><rtp_port>5004</rtp_port><media><codecs><codec><name>PCMU</name></codec></codecs></media></config>",
        std::string("<?p before?><!DOCTYPE a [<!ENTITY e \"x&amp;y\"><!ATTLIST b d CDATA \"1\">]>") +
            "<a v=\"&lt;&quot;&#9;&#10;&#13;'\">t&amp;&lt;&gt;\r\n<b/>&e;&#233;<![CDATA[<&>]]></a><?q after?>",
        std::string("\xFF\xFE<\0a\0 \0k\0=\0'\0\x3D\xD8\x00\xDE'\0/\0>\0", 24),
    };
    TempDir dir;
    for (size_t i = 0; i < 3; ++i) {
        ParsedXml x(documents[i]);
        ASSERT_EQ(x.error(), "") << i;
        const std::string path = dir.file("out" + std::to_string(i) + ".xml", xmlText(x.doc));
        EXPECT_EQ(lint(path, "--noout"), "") << zntest::readWholeFile(path);
    }
}

TEST(VelcorXmlInterop, XmllintReadsTheEscapedValuesBack)
{
    if (!haveProgram("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    velcor_xml_node* doc = velcor_xml_new("a");
    velcor_xml_set_attr(doc, "v", "q\"\tl<&>");
    velcor_xml_add_child(doc, "b", 0);
    velcor_xml_set_text(velcor_xml_child(doc, "b"), "x<&>\"y");
    TempDir dir;
    const std::string path = dir.file("edited.xml", xmlText(doc));
    velcor_xml_free(doc);
    EXPECT_EQ(lint(path, "--noout"), "");
    // xmllint ends the XPath string with a newline. The tab survives only if the writer escapes
    // it, since a literal tab in an attribute value is normalized to a space.
    EXPECT_EQ(lint(path, "--xpath 'string(/a/@v)'"), "q\"\tl<&>\n");
    EXPECT_EQ(lint(path, "--xpath 'string(/a/b)'"), "x<&>\"y\n");
}

}  // namespace
