/*
 * Checks the parser through the tree it returns: decoded text, child offsets into the parent's
 * text, path lookups, <!ATTLIST> defaults, entity expansion, processing instructions, UTF-16
 * input, error messages and the limits on depth and expansion. Each test parses through ParsedXml.
 * Unless a test checks an error, it first asserts that the error text is empty.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/tests/velcor_xml_fixture.h"
#include "gateway/xml/velcor_xml.h"

namespace {

TEST(VelcorXmlParse, DecodesEntityAndCharacterReferences)
{
    struct Case {
        const char* input;
        const char* text;
    };
    // Some references are kept as written: &#0;, one missing its ';', an undeclared name, bad hex
    // digits and a code point above 0x10FFFF. CR LF and a lone CR both become LF, even inside
    // CDATA, whose markup is otherwise left raw.
    const Case cases[] = {
        {"<a>x&amp;y</a>", "x&y"},
        {"<a>&#x41;&#66;</a>", "AB"},
        {"<a>&#233;</a>", "\xC3\xA9"},
        {"<a>&#x1F600;</a>", "\xF0\x9F\x98\x80"},
        {"<a>&lt;&gt;&quot;&apos;</a>", "<>\"'"},
        {"<a>&#0;|&#65|&unknown;|&#xZZ;</a>", "&#0;|&#65|&unknown;|&#xZZ;"},
        {"<a>&#x110000;</a>", "&#x110000;"},
        {"<a>l1\r\nl2\rl3</a>", "l1\nl2\nl3"},
        {"<a>x<![CDATA[<&amp;>\r\n]]>y</a>", "x<&amp;>\ny"},
        {"<a>p<!-- c -->q</a>", "pq"},
    };
    for (const Case& c : cases) {
        ParsedXml x(c.input);
        ASSERT_EQ(x.error(), "") << c.input;
        EXPECT_STREQ(x.doc->txt, c.text) << c.input;
    }
}

TEST(VelcorXmlParse, TextAndChildOffsets)
{
    // Children are not part of the text, so txt is "t". Each child's off is the length of text
    // before it: 0 for the first b and 1 for the second.
    ParsedXml x("<a><b/>t<b/></a>");
    ASSERT_EQ(x.error(), "");
    EXPECT_STREQ(x.doc->name, "a");
    EXPECT_STREQ(x.doc->txt, "t");
    velcor_xml_node* first = velcor_xml_child(x.doc, "b");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->off, 0u);
    EXPECT_EQ(first->next->off, 1u);
    // An empty string or a null pointer both end the list of names and indexes.
    EXPECT_EQ(velcor_xml_get(x.doc, "b", 1, ""), first->next);
    EXPECT_EQ(velcor_xml_get(x.doc, "b", 1, nullptr), first->next);
    // Counts along the next chain of same-named siblings; past its end or below zero the result is
    // null.
    EXPECT_EQ(velcor_xml_index(first, 1), first->next);
    EXPECT_EQ(velcor_xml_index(first, 2), nullptr);
    EXPECT_EQ(velcor_xml_index(first, -1), nullptr);
}

TEST(VelcorXmlParse, PathQueriesAsTheConfigurationReaderMakesThem)
{
    ParsedXml x("<config><media><codecs><codec><name>PCMU</name></codec><codec><name>PCMA</name>"
                "</codec></codecs></media><account><status>1</status></account><account><status>0</status>"
                "</account></config>");
    ASSERT_EQ(x.error(), "");
    // Arguments alternate name and index: media 0, codecs 0, the codec at index 1, then its first
    // name.
    velcor_xml_node* name = velcor_xml_get(x.doc, "media", 0, "codecs", 0, "codec", 1, "name", -1);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->txt, "PCMA");
    velcor_xml_node* status = velcor_xml_get(x.doc, "account", 1, "status", -1);
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->txt, "0");
    // A negative index ends the path at the first child of that name.
    EXPECT_EQ(velcor_xml_get(x.doc, "account", -1, "status", -1), velcor_xml_child(x.doc, "account"));
    // Only two codec elements exist, so index 2 fails the whole path.
    EXPECT_EQ(velcor_xml_get(x.doc, "media", 0, "codecs", 0, "codec", 2, "name", -1), nullptr);
    EXPECT_EQ(velcor_xml_get(x.doc, "missing", 0, "name", -1), nullptr);
    // A null parent gives null, and a null document reports the empty error text.
    EXPECT_EQ(velcor_xml_child(nullptr, "a"), nullptr);
    EXPECT_STREQ(velcor_xml_error(nullptr), "");
}

TEST(VelcorXmlParse, AttributesAndTheirTypes)
{
    // x, e and f take their ATTLIST defaults, and f's entity is decoded. t is declared NMTOKENS,
    // so it loses its outer blanks and inner runs shrink to one. s is undeclared: only its tab
    // becomes a blank, while &#10; still gives a newline.
    ParsedXml x("<!DOCTYPE a [<!ATTLIST a x CDATA \"1\" t NMTOKENS #IMPLIED c CDATA #IMPLIED "
                "e (p|q) 'p' f CDATA #FIXED \"fixed&amp;\">]>"
                "<a t=\"  m \t  n  \" s='p\tq&#10;r' flag><b x=\"2\"/></a>");
    ASSERT_EQ(x.error(), "");
    EXPECT_STREQ(velcor_xml_attr(x.doc, "x"), "1");
    EXPECT_STREQ(velcor_xml_attr(x.doc, "e"), "p");
    EXPECT_STREQ(velcor_xml_attr(x.doc, "f"), "fixed&");
    EXPECT_STREQ(velcor_xml_attr(x.doc, "t"), "m n");
    EXPECT_STREQ(velcor_xml_attr(x.doc, "s"), "p q\nr");
    // An attribute without a value reads as the empty string. c is #IMPLIED with no default, so it
    // reads as null, like an absent one.
    EXPECT_STREQ(velcor_xml_attr(x.doc, "flag"), "");
    EXPECT_EQ(velcor_xml_attr(x.doc, "c"), nullptr);
    EXPECT_EQ(velcor_xml_attr(x.doc, "none"), nullptr);
    EXPECT_STREQ(velcor_xml_attr(velcor_xml_child(x.doc, "b"), "x"), "2");
}

TEST(VelcorXmlParse, AttlistDefaultAppliesToElementWithoutTheAttribute)
{
    ParsedXml x("<!DOCTYPE a [<!ATTLIST a x CDATA \"1\">]><a><a/><a x=\"7\"/></a>");
    ASSERT_EQ(x.error(), "");
    // inner is the first child a; it lacks x and takes the default, while its sibling keeps its
    // own 7.
    velcor_xml_node* inner = velcor_xml_child(x.doc, "a");
    EXPECT_STREQ(velcor_xml_attr(inner, "x"), "1");
    EXPECT_STREQ(velcor_xml_attr(inner->next, "x"), "7");
}

TEST(VelcorXmlParse, DeclaredEntitiesExpandWhenUsed)
{
    // Values resolve in two stages. At declaration %p; becomes pv and &#38; becomes '&', so g
    // holds "pv!&b;". At use &b; gives Z and a gives xZy. The external ext is not read and stays
    // literal.
    ParsedXml x("<!DOCTYPE a [\n<!ENTITY % p \"pv\">\n<!ENTITY b \"Z\">\n<!ENTITY a \"x&b;y\">\n"
                "<!ENTITY g \"%p;!&#38;b;\">\n<!ENTITY ext SYSTEM \"file\">\n]>"
                "<a v=\"&a;\">&a;|&g;|&ext;</a>");
    ASSERT_EQ(x.error(), "");
    EXPECT_STREQ(x.doc->txt, "xZy|pv!Z|&ext;");
    EXPECT_STREQ(velcor_xml_attr(x.doc, "v"), "xZy");
}

TEST(VelcorXmlParse, ParameterEntityOutsideADeclarationEndsTheSubsetUnlessStandalone)
{
    // Without standalone, the undeclared %p; keeps the later declaration from being used, so &e;
    // stays literal; neither form raises an error.
    ParsedXml plain("<!DOCTYPE a [%p; <!ENTITY e \"v\">]><a>&e;</a>");
    ASSERT_EQ(plain.error(), "");
    EXPECT_STREQ(plain.doc->txt, "&e;");
    ParsedXml standalone("<?xml version=\"1.0\" standalone='yes'?><!DOCTYPE a [%p; <!ENTITY e \"v\">]><a>&e;</a>");
    ASSERT_EQ(standalone.error(), "");
    EXPECT_STREQ(standalone.doc->txt, "v");
}

TEST(VelcorXmlParse, ProcessingInstructionsAreRecordedByTarget)
{
    // Instructions are gathered by target, in document order, from the prolog, the internal subset
    // and after the root; the xml declaration is not among them.
    ParsedXml x("<?xml version=\"1.0\"?><?p one?><!DOCTYPE a [<?p two?>]><a><?q?></a><?p three?>");
    ASSERT_EQ(x.error(), "");
    const char** p = velcor_xml_proc_insts(x.doc, "p");
    ASSERT_NE(p[0], nullptr);
    EXPECT_STREQ(p[0], "one");
    EXPECT_STREQ(p[1], "two");
    EXPECT_STREQ(p[2], "three");
    EXPECT_EQ(p[3], nullptr);
    EXPECT_STREQ(p[4], "<<>");
    const char** q = velcor_xml_proc_insts(x.doc, "q");
    // An instruction with no content gives the empty string.
    EXPECT_STREQ(q[0], "");
    EXPECT_EQ(velcor_xml_proc_insts(x.doc, "xml")[0], nullptr);
    EXPECT_EQ(velcor_xml_proc_insts(nullptr, "p")[0], nullptr);
}

TEST(VelcorXmlParse, Utf16WithByteOrderMark)
{
    // <a>é😀</a> in both byte orders, the emoji as a surrogate pair.
    const std::string le("\xFF\xFE<\0a\0>\0\xE9\0\x3D\xD8\x00\xDE<\0/\0a\0>\0", 22);
    // Each literal is 22 bytes: a 2-byte mark plus ten 16-bit units, the surrogate pair D83D DE00
    // taking two. The length is passed because the bytes contain zeros.
    const std::string be("\xFE\xFF\0<\0a\0>\0\xE9\xD8\x3D\xDE\x00\0<\0/\0a\0>", 22);
    for (const std::string& input : {le, be}) {
        ParsedXml x(input);
        ASSERT_EQ(x.error(), "");
        EXPECT_STREQ(x.doc->name, "a");
        EXPECT_STREQ(x.doc->txt, "\xC3\xA9\xF0\x9F\x98\x80");
    }
    // A mark with nothing after it leaves an empty document.
    ParsedXml bomOnly(std::string("\xFF\xFE", 2));
    EXPECT_EQ(bomOnly.error(), "[error near line 1]: root tag missing");
}

TEST(VelcorXmlParse, TextAfterTheRootIsIgnored)
{
    // Text after the root is dropped without error, unlike markup there.
    ParsedXml x("<a>in</a>after");
    ASSERT_EQ(x.error(), "");
    EXPECT_STREQ(x.doc->txt, "in");
    ParsedXml blanks("  \n<a/>\n\n");
    EXPECT_EQ(blanks.error(), "");
}

TEST(VelcorXmlParse, MalformedDocumentsGiveTheirError)
{
    // 300 open tags, past the depth of 256 the message names.
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<a>";
    }
    // l0 holds 32 characters, and each of l1 to l11 references the level before eight times. &l11;
    // would therefore expand to 32 × 8^11, about 2.7 × 10^11 characters.
    std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"hahahahahahahahahahahahahahahaha\">";
    for (int i = 1; i < 12; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 8; ++j) {
            laughs += "&l" + std::to_string(i - 1) + ";";
        }
        laughs += "\">";
    }
    laughs += "]><a>&l11;</a>";
    // Each e_i references e_(i-1) twice, so &e39; means 2^39 expansions; the limit is reached even
    // though every value is empty.
    std::string empties = "<!DOCTYPE a [<!ENTITY e0 \"\">";
    for (int i = 1; i < 40; ++i) {
        empties += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" +
                   std::to_string(i - 1) + ";\">";
    }
    empties += "]><a>&e39;</a>";

    struct Case {
        std::string input;
        const char* error;
    };
    const Case cases[] = {
        {"", "[error near line 1]: root tag missing"},
        {"no markup", "[error near line 1]: root tag missing"},
        {"<!-- only -->", "[error near line 1]: root tag missing"},
        {"<a/><b/>", "[error near line 1]: markup outside of root element"},
        {"<a/>\n<b/>", "[error near line 2]: markup outside of root element"},
        {"<a x=\"1></a>", "[error near line 1]: missing \""},
        {"<a x='1></a>", "[error near line 1]: missing '"},
        {"<a/x>", "[error near line 1]: missing >"},
        {"<a x=\"1\" ", "[error near line 1]: missing >"},
        {"<a></a", "[error near line 1]: missing >"},
        {"<a></a x>", "[error near line 1]: missing >"},
        {"<a>\n\n</b>", "[error near line 3]: unexpected closing tag </b>"},
        {"</a>", "[error near line 1]: unexpected closing tag </a>"},
        {"<a><!-- x </a>", "[error near line 1]: unclosed <!--"},
        {"<a><!-- x -- y --></a>", "[error near line 1]: unclosed <!--"},
        {"<a><![CDATA[x</a>", "[error near line 1]: unclosed <![CDATA["},
        {"<!DOCTYPE a", "[error near line 1]: unclosed <!DOCTYPE"},
        {"<?x <a/>", "[error near line 1]: unclosed <?"},
        {"<a>< b</a>", "[error near line 1]: unexpected <"},
        {"<a><1/></a>", "[error near line 1]: unexpected <"},
        {"<a>\n", "[error near line 1]: unclosed tag <a>"},
        {"<a><b></b>", "[error near line 1]: unclosed tag <a>"},
        {"<!DOCTYPE a [<!ENTITY e \"&e;\">]><a/>", "[error near line 1]: circular entity declaration &e;"},
        {"<!DOCTYPE a [<!ENTITY a \"&b;\"><!ENTITY b \"x&a;\">]><a/>",
         "[error near line 1]: circular entity declaration &b;"},
        {"<!DOCTYPE a [<!ENTITY % p \"%q;\"><!ENTITY % q \"%p;\">]><a/>",
         "[error near line 1]: circular entity declaration &q;"},
        {"<!DOCTYPE a [<!ATTLIST]><a/>", "[error near line 1]: unclosed <!ATTLIST"},
        {"<!DOCTYPE a [<!ATTLIST a x CDATA oops>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
        {"<!DOCTYPE a [<!ATTLIST a x (p|q>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
        {deep, "[error near line 1]: elements nested deeper than 256"},
        {laughs, "[error near line 1]: entity expansion too large"},
        {empties, "[error near line 1]: entity expansion too large"},
    };
    for (const Case& c : cases) {
        ParsedXml x(c.input);
        // Even on error the parser returns a node, which carries the message.
        ASSERT_NE(x.doc, nullptr);
        EXPECT_EQ(x.error(), c.error) << c.input.substr(0, 80);
    }
}

TEST(VelcorXmlParse, ErrorKeepsTheTreeBuiltSoFar)
{
    // The nodes built before the error stay in the tree: b with its text, and the unclosed c.
    ParsedXml x("<a><b>t</b><c>");
    EXPECT_EQ(x.error(), "[error near line 1]: unclosed tag <c>");
    ASSERT_STREQ(x.doc->name, "a");
    EXPECT_STREQ(velcor_xml_get(x.doc, "b", -1)->txt, "t");
    EXPECT_NE(velcor_xml_child(x.doc, "c"), nullptr);
}

TEST(VelcorXmlParse, ErrorTextIsCutToItsBuffer)
{
    const std::string name(300, 'n');
    // The 300-character name overflows the message buffer, so the text is cut to
    // VELCOR_XML_ERROR_SIZE less one for the terminator and keeps its start.
    ParsedXml x("<a></" + name + ">");
    EXPECT_EQ(x.error().size(), VELCOR_XML_ERROR_SIZE - 1);
    EXPECT_EQ(x.error().rfind("[error near line 1]: unexpected closing tag </nnn", 0), 0u);
}

TEST(VelcorXmlParse, NestingUpToTheLimitIsAccepted)
{
    std::string text;
    for (int i = 0; i < VELCOR_XML_DEPTH_MAX; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < VELCOR_XML_DEPTH_MAX; ++i) {
        text += "</a>";
    }
    ParsedXml x(text);
    EXPECT_EQ(x.error(), "");
}

TEST(VelcorXmlParse, ManyFragmentsAndChildrenJoinIntoOneText)
{
    std::string text = "<a>";
    std::string expected;
    // Each round adds the two characters "x&" before a b, so b number i sits at offset 2(i+1):
    // index 1999 sits at 4000.
    for (int i = 0; i < 2000; ++i) {
        text += "x&amp;<b/>";
        expected += "x&";
    }
    text += "</a>";
    ParsedXml x(text);
    ASSERT_EQ(x.error(), "");
    EXPECT_EQ(std::string(x.doc->txt), expected);
    velcor_xml_node* b = velcor_xml_child(x.doc, "b");
    EXPECT_EQ(velcor_xml_index(b, 1999)->off, 2u * 2000);
}

// The parser links children as velcor_xml_insert does: the same tree as the
// one built node by node, names interleaved and repeated.
TEST(VelcorXmlParse, ChildLinksMatchTheTreeBuiltByInsertion)
{
    // Each child follows an "x", so the child at position i sits at offset i+1, the offset given
    // to velcor_xml_add_child below.
    const char* const names[] = {"b", "c", "b", "d", "c", "c", "b", "e"};
    std::string text = "<a>";
    for (const char* n : names) {
        text += std::string("x<") + n + "/>";
    }
    text += "</a>";
    ParsedXml x(text.c_str());
    ASSERT_EQ(x.error(), "");
    velcor_xml_node* built = velcor_xml_new("a");
    std::vector<velcor_xml_node*> made;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        made.push_back(velcor_xml_add_child(built, names[i], static_cast<uint32_t>(i + 1)));
    }
    std::vector<velcor_xml_node*> parsed;
    for (velcor_xml_node* e = x.doc->child; e != nullptr; e = e->ordered) {
        parsed.push_back(e);
    }
    ASSERT_EQ(parsed.size(), made.size());
    // Maps a node to its position in its own list, or -1 for null, so the two trees' links are
    // compared by position, not address.
    auto place = [](const std::vector<velcor_xml_node*>& all, const velcor_xml_node* e) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == e) {
                return static_cast<long>(i);
            }
        }
        return -1L;
    };
    EXPECT_EQ(place(parsed, x.doc->child), place(made, built->child));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_STREQ(parsed[i]->name, made[i]->name) << i;
        EXPECT_EQ(parsed[i]->off, made[i]->off) << i;
        EXPECT_EQ(place(parsed, parsed[i]->next), place(made, made[i]->next)) << i;
        EXPECT_EQ(place(parsed, parsed[i]->sibling), place(made, made[i]->sibling)) << i;
    }
    velcor_xml_free(built);
}

// Many siblings, names, instructions and declared attributes: each is
// found where it belongs (the parser keeps indexes of its own for them).
TEST(VelcorXmlParse, ManySiblingsNamesInstructionsAndDeclarations)
{
    constexpr int n = 3000;
    std::string text = "<!DOCTYPE a [";
    for (int i = 0; i < n; ++i) {
        text += "<!ATTLIST e" + std::to_string(i) + " k CDATA 'v" + std::to_string(i) + "'>";
    }
    for (int i = 0; i < n; ++i) {
        text += "<!ENTITY n" + std::to_string(i) + " '" + std::to_string(i) + "'>";
    }
    // The second n7 is ignored, so &n7; gives 7 and the text is "2999" then "7". The second
    // ATTLIST declares t for e7 only.
    text += "<!ENTITY n7 'again'><!ATTLIST e7 t NMTOKENS #IMPLIED>]><a>&n" + std::to_string(n - 1) + ";&n7;";
    for (int i = 0; i < n; ++i) {
        text += "<s/><e" + std::to_string(i) + " t=' x  y '/><?p " + std::to_string(i) + "?>";
    }
    text += "</a>";
    ParsedXml x(text.c_str());
    ASSERT_EQ(x.error(), "");
    // The last of the 3000 s elements is reached through next and ends the chain.
    EXPECT_EQ(velcor_xml_index(velcor_xml_child(x.doc, "s"), n - 1)->next, nullptr);
    EXPECT_NE(velcor_xml_index(velcor_xml_child(x.doc, "s"), n - 1), nullptr);
    velcor_xml_node* last = velcor_xml_child(x.doc, ("e" + std::to_string(n - 1)).c_str());
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(velcor_xml_attr(last, "k"), ("v" + std::to_string(n - 1)).c_str());
    // Here t is undeclared, so its blanks are kept; only e7, where t is NMTOKENS, gets "x y".
    EXPECT_STREQ(velcor_xml_attr(last, "t"), " x  y ");
    EXPECT_STREQ(velcor_xml_attr(velcor_xml_child(x.doc, "e7"), "t"), "x y");
    const char** p = velcor_xml_proc_insts(x.doc, "p");
    EXPECT_STREQ(p[n - 1], std::to_string(n - 1).c_str());
    EXPECT_EQ(p[n], nullptr);
    EXPECT_EQ(std::string(p[n + 1]), std::string(n, '>'));
    EXPECT_STREQ(x.doc->txt, (std::to_string(n - 1) + "7").c_str());
}

// A name that holds a ';' of its own is still found (the first declared).
TEST(VelcorXmlParse, EntityNameWithASemicolonInside)
{
    // &a;b; matches the name a;b, and of its two declarations the first, 'q', is used.
    ParsedXml x("<!DOCTYPE a [<!ENTITY a;b 'q'><!ENTITY c 'r'><!ENTITY a;b 's'>]><a>&a;b;&c;</a>");
    ASSERT_EQ(x.error(), "");
    EXPECT_STREQ(x.doc->txt, "qr");
}

}  // namespace
