/*
 * Checks what velcor_xml_to_text writes for parsed and built trees, and the editing calls
 * velcor_xml_set_attr, velcor_xml_set_text and velcor_xml_set_flag. Also checks that parse, write,
 * parse reproduces the same text. Allocation flags decide which strings the tree itself frees.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gateway/tests/velcor_xml_fixture.h"
#include "gateway/xml/velcor_xml.h"

namespace {

TEST(VelcorXmlWrite, WritesTheParsedMarkupBack)
{
    ParsedXml x("<a x='1'>t<b/>u</a>");
    ASSERT_EQ(x.error(), "");
    // Attributes come out double-quoted, an empty element as a start and end tag, and each child
    // at its offset inside the text.
    EXPECT_EQ(xmlText(x.doc), "<a x=\"1\">t<b></b>u</a>");
}

TEST(VelcorXmlWrite, EscapesContentAndAttributeValues)
{
    velcor_xml_node* doc = velcor_xml_new("a");
    velcor_xml_set_attr(doc, "v", "q\"\tl\n<&>\r");
    velcor_xml_set_text(doc, "q\"\tl\n<&>\r");
    // Attribute values also escape the quote, tab, newline and CR, which the reader would
    // otherwise turn into blanks or LF. Content keeps quote, tab and newline bare but still
    // escapes CR.
    EXPECT_EQ(xmlText(doc), "<a v=\"q&quot;&#x9;l&#xA;&lt;&amp;&gt;&#xD;\">q\"\tl\n&lt;&amp;&gt;&#xD;</a>");
    velcor_xml_free(doc);
}

TEST(VelcorXmlWrite, EveryWhiteSpaceCharacterOfAnAttributeSurvivesARoundTrip)
{
    // The reader turns each of them into a blank, so the writer must not
    // leave any of them bare.
    ParsedXml x("<b k='\"x&#12;y&#11;z'/>");
    ASSERT_EQ(x.error(), "");
    const std::string text = xmlText(x.doc);
    // Form feed and vertical tab come out as hex references, and the second write is identical.
    EXPECT_EQ(text, "<b k=\"&quot;x&#xC;y&#xB;z\"></b>");
    ParsedXml again(text);
    ASSERT_EQ(again.error(), "");
    EXPECT_STREQ(velcor_xml_attr(again.doc, "k"), "\"x\fy\vz");
    EXPECT_EQ(xmlText(again.doc), text);
}

TEST(VelcorXmlWrite, ChildIsWrittenWithoutItsParentsText)
{
    ParsedXml x("<a>before<b k=\"v\">in<c/></b>after<d/>end</a>");
    ASSERT_EQ(x.error(), "");
    velcor_xml_node* b = velcor_xml_child(x.doc, "b");
    // Only b's own text and children are written.
    EXPECT_EQ(xmlText(b), "<b k=\"v\">in<c></c></b>");
    // The links cut for the writing are back.
    EXPECT_EQ(b->parent, x.doc);
    EXPECT_EQ(b->ordered, velcor_xml_child(x.doc, "d"));
    EXPECT_EQ(xmlText(x.doc), "<a>before<b k=\"v\">in<c></c></b>after<d></d>end</a>");
}

TEST(VelcorXmlWrite, ProcessingInstructionsAroundTheRoot)
{
    ParsedXml x("<?x y?><?e?><a><?inner text?></a><?z w?>");
    ASSERT_EQ(x.error(), "");
    // Instructions met before the root's start tag come before it. Those met later follow it,
    // including the one inside the root, each on its own line.
    EXPECT_EQ(xmlText(x.doc), "<?x y?>\n<?e?>\n<a></a>\n<?inner text?>\n<?z w?>");
}

TEST(VelcorXmlWrite, AttlistDefaultsAreWrittenOnceUnlessOverridden)
{
    ParsedXml x("<!DOCTYPE a [<!ATTLIST b d CDATA \"dv\" o CDATA \"ov\" i NMTOKEN #IMPLIED>"
                "<!ATTLIST b d CDATA \"again\">]>"
                "<a><b o=\"mine\" o=\"second\" e e/></a>");
    ASSERT_EQ(x.error(), "");
    // The first o and a single e are kept. d takes its first declared default and is written after
    // the explicit attributes. The overridden o default is not added, and i, being #IMPLIED, is
    // not written.
    EXPECT_EQ(xmlText(x.doc), "<a><b o=\"mine\" e=\"\" d=\"dv\"></b></a>");
    // Written alone, the child still finds its document's defaults.
    EXPECT_EQ(xmlText(velcor_xml_child(x.doc, "b")), "<b o=\"mine\" e=\"\" d=\"dv\"></b>");
}

TEST(VelcorXmlWrite, NullAndNamelessNodesGiveTheEmptyText)
{
    EXPECT_EQ(xmlText(nullptr), "");
    velcor_xml_node* doc = velcor_xml_new(nullptr);
    // A node created with a null name writes nothing.
    EXPECT_EQ(xmlText(doc), "");
    velcor_xml_free(doc);
}

TEST(VelcorXmlWrite, LargeTextsGrowTheBuffer)
{
    // The 5000 '<' characters escape to 20000 characters in both places.
    const std::string big(5000, '<');
    velcor_xml_node* doc = velcor_xml_new("a");
    velcor_xml_set_attr(doc, "v", big.c_str());
    velcor_xml_set_text(doc, big.c_str());
    std::string escaped;
    for (size_t i = 0; i < big.size(); ++i) {
        escaped += "&lt;";
    }
    EXPECT_EQ(xmlText(doc), "<a v=\"" + escaped + "\">" + escaped + "</a>");
    velcor_xml_free(doc);
}

TEST(VelcorXmlEdit, SetAttributeAddsReplacesAndRemoves)
{
    ParsedXml x("<a p=\"1\" q=\"2\" r=\"3\"/>");
    ASSERT_EQ(x.error(), "");
    velcor_xml_set_attr(x.doc, "q", "two");
    velcor_xml_set_attr(x.doc, "s", "4");
    // A replaced value keeps its place, and a new attribute goes last.
    EXPECT_EQ(xmlText(x.doc), "<a p=\"1\" q=\"two\" r=\"3\" s=\"4\"></a>");
    // A removal keeps the order of the others and their flags.
    velcor_xml_set_flag(x.doc, VELCOR_XML_NEXT_ATTR_ALLOCATED);
    // With the flag set, the tree takes both strdup copies as its own.
    velcor_xml_set_attr(x.doc, strdup("t"), strdup("5"));
    velcor_xml_set_attr(x.doc, "p", nullptr);
    EXPECT_EQ(xmlText(x.doc), "<a q=\"two\" r=\"3\" s=\"4\" t=\"5\"></a>");
    char** attr = x.doc->attr;
    // Four attributes fill name and value slots 0 to 7, and a null at 8 ends the list.
    EXPECT_EQ(attr[8], nullptr);
    EXPECT_STREQ(attr[9], "   \xC0");
    velcor_xml_set_attr(x.doc, "missing", nullptr);
    EXPECT_EQ(velcor_xml_attr(x.doc, "missing"), nullptr);
    // Removing an absent attribute changes nothing, and a null node gives null.
    EXPECT_EQ(velcor_xml_set_attr(nullptr, "p", "1"), nullptr);
}

TEST(VelcorXmlEdit, OwnedCopiesBelongToTheTree)
{
    velcor_xml_node* doc = velcor_xml_new("a");
    velcor_xml_set_flag(doc, VELCOR_XML_NEXT_ATTR_ALLOCATED);
    velcor_xml_set_attr(doc, strdup("k"), strdup("v1"));
    // The flag covers only the next call and is cleared by it.
    EXPECT_EQ(doc->flags & VELCOR_XML_NEXT_ATTR_ALLOCATED, 0);
    // The list keeps its own name; the new copy of the name is released.
    velcor_xml_set_flag(doc, VELCOR_XML_NEXT_ATTR_ALLOCATED);
    velcor_xml_set_attr(doc, strdup("k"), strdup("v2"));
    EXPECT_STREQ(velcor_xml_attr(doc, "k"), "v2");
    // A copy handed for an absent attribute that is not added is released too.
    velcor_xml_set_flag(doc, VELCOR_XML_NEXT_ATTR_ALLOCATED);
    velcor_xml_set_attr(doc, strdup("gone"), nullptr);
    velcor_xml_set_attr(doc, "plain", "x");
    velcor_xml_set_flag(doc, VELCOR_XML_NEXT_ATTR_ALLOCATED);
    velcor_xml_set_attr(doc, strdup("k"), nullptr);
    EXPECT_EQ(velcor_xml_attr(doc, "k"), nullptr);
    EXPECT_STREQ(velcor_xml_attr(doc, "plain"), "x");
    velcor_xml_free(doc);  // the sanitizer's leak check sees every copy released
}

TEST(VelcorXmlEdit, SetTextReleasesAJoinedText)
{
    ParsedXml x("<a>one<b/>two</a>");
    ASSERT_EQ(x.error(), "");
    // The text joined from the parts around <b/> is allocated; given a plain string, set_text
    // drops that flag.
    EXPECT_NE(x.doc->flags & VELCOR_XML_TEXT_ALLOCATED, 0);
    velcor_xml_set_text(x.doc, "new");
    EXPECT_EQ(x.doc->flags & VELCOR_XML_TEXT_ALLOCATED, 0);
    EXPECT_STREQ(x.doc->txt, "new");
    // A strdup copy handed over with the flag set is freed with the document.
    velcor_xml_set_text(x.doc, strdup("owned"));
    velcor_xml_set_flag(x.doc, VELCOR_XML_TEXT_ALLOCATED);
    EXPECT_EQ(velcor_xml_set_text(nullptr, "x"), nullptr);
    EXPECT_EQ(velcor_xml_set_flag(nullptr, 1), nullptr);
}

TEST(VelcorXmlRoundTrip, ParseWriteParseGivesTheSameTree)
{
    const char* documents[] = {
        "<config><rtp_port>5004</rtp_port><h248_parameter><mg_port>2944</mg_port></h248_parameter></config>",
        "<a x=\"&lt;&quot;&#9;&#10;\">t&amp;<b>u</b>v<b/>w<c k='1'/>z</a>",
        "<?p before?><!DOCTYPE a [<!ENTITY e \"x&amp;y\"><!ATTLIST a d CDATA \"1\">]><a>&e;&#233;</a><?q after?>",
        "<a>\r\n<![CDATA[<raw>&amp;]]>\r</a>",
        "<a><b><c><d>deep</d></c></b>tail</a>",
    };
    // Each written text must parse cleanly, write back identically and keep the root's text. That
    // requires entities, references, CDATA and CR to survive in escaped form.
    for (const char* document : documents) {
        ParsedXml first(document);
        ASSERT_EQ(first.error(), "") << document;
        const std::string written = xmlText(first.doc);
        ParsedXml second(written);
        ASSERT_EQ(second.error(), "") << written;
        EXPECT_EQ(xmlText(second.doc), written);
        EXPECT_STREQ(second.doc->txt, first.doc->txt) << document;
    }
}

}  // namespace
