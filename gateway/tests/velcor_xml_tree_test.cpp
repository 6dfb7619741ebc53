/*
 * Checks the three links that tie a parent's children together. ordered runs through all children
 * in offset order, next runs through those of one name, and sibling runs from one name group's
 * head to the next. Children are added at chosen offsets with velcor_xml_add_child, then cut,
 * moved or freed. Both views are printed as strings and compared.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/tests/velcor_xml_fixture.h"
#include "gateway/xml/velcor_xml.h"

namespace {

// Names along the ordered chain, e.g. "bcb".
std::string orderedNames(velcor_xml_node* parent)
{
    std::string out;
    for (velcor_xml_node* e = parent->child; e != nullptr; e = e->ordered) {
        out += e->name;
    }
    return out;
}

// Each group as its name and the offsets of its members: "b:0,2 c:1".
std::string groups(velcor_xml_node* parent)
{
    std::string out;
    // Groups follow the sibling chain, and their members the next chain.
    for (velcor_xml_node* g = parent->child; g != nullptr; g = g->sibling) {
        out += out.empty() ? "" : " ";
        out += std::string(g->name) + ":";
        for (velcor_xml_node* e = g; e != nullptr; e = e->next) {
            out += std::to_string(e->off) + (e->next != nullptr ? "," : "");
        }
    }
    return out;
}

TEST(VelcorXmlTree, NewDocumentIsEmpty)
{
    velcor_xml_node* doc = velcor_xml_new("root");
    EXPECT_STREQ(doc->name, "root");
    EXPECT_STREQ(doc->txt, "");
    EXPECT_EQ(doc->attr[0], nullptr);
    EXPECT_STREQ(velcor_xml_error(doc), "");
    // A null parent gives null, and freeing null is accepted.
    EXPECT_EQ(velcor_xml_add_child(nullptr, "x", 0), nullptr);
    velcor_xml_free(doc);
    velcor_xml_free(nullptr);
}

TEST(VelcorXmlTree, ChildrenAddedAtRisingOffsets)
{
    velcor_xml_node* doc = velcor_xml_new("a");
    velcor_xml_node* b1 = velcor_xml_add_child(doc, "b", 0);
    velcor_xml_add_child(doc, "c", 1);
    velcor_xml_node* b2 = velcor_xml_add_child(doc, "b", 2);
    EXPECT_EQ(orderedNames(doc), "bcb");
    EXPECT_EQ(velcor_xml_child(doc, "b"), b1);
    EXPECT_EQ(b1->next, b2);
    EXPECT_EQ(groups(doc), "b:0,2 c:1");
    velcor_xml_free(doc);
}

TEST(VelcorXmlTree, InsertionsKeepOrderAndGroupsSound)
{
    struct Step {
        const char* name;
        uint32_t offset;
        const char* ordered;
        const char* groups;
    };
    // Inserted ahead of the first element of the first group, the node heads
    // both lists and its group's former head follows it through next.
    const Step steps[] = {
        {"b", 5, "b", "b:5"},
        {"c", 7, "bc", "b:5 c:7"},
        {"b", 3, "bbc", "b:3,5 c:7"},
        {"d", 1, "dbbc", "d:1 b:3,5 c:7"},
        {"c", 4, "dbcbc", "d:1 b:3,5 c:4,7"},
        {"c", 0, "cdbcbc", "c:0,4,7 d:1 b:3,5"},
        {"b", 4, "cdbcbbc", "c:0,4,7 d:1 b:3,4,5"},
    };
    velcor_xml_node* doc = velcor_xml_new("a");
    // Equal offsets go after the nodes already there, so the last b at 4 lands behind the c at 4:
    // c0 d1 b3 c4 b4 b5 c7. Groups stay ordered by their heads' offsets.
    for (const Step& s : steps) {
        velcor_xml_add_child(doc, s.name, s.offset);
        EXPECT_EQ(orderedNames(doc), s.ordered) << s.name << s.offset;
        EXPECT_EQ(groups(doc), s.groups) << s.name << s.offset;
    }
    velcor_xml_free(doc);
}

TEST(VelcorXmlTree, CutDetachesFromEveryChain)
{
    struct Case {
        int index;  // position in the ordered list of "b c b d c"
        const char* ordered;
        const char* groups;
    };
    const Case cases[] = {
        {0, "cbdc", "c:1,4 b:2 d:3"},
        {1, "bbdc", "b:0,2 d:3 c:4"},
        {2, "bcdc", "b:0 c:1,4 d:3"},
        {3, "bcbc", "b:0,2 c:1,4"},
        {4, "bcbd", "b:0,2 c:1 d:3"},
    };
    for (const Case& c : cases) {
        velcor_xml_node* doc = velcor_xml_new("a");
        std::vector<velcor_xml_node*> nodes;
        const char* names[] = {"b", "c", "b", "d", "c"};
        for (uint32_t i = 0; i < 5; ++i) {
            nodes.push_back(velcor_xml_add_child(doc, names[i], i));
        }
        // Cutting b at index 0 makes the b at 2 its group's head, and the groups reorder by head
        // offset, putting c before b.
        velcor_xml_node* cut = velcor_xml_cut(nodes[c.index]);
        EXPECT_EQ(cut, nodes[c.index]);
        EXPECT_EQ(cut->next, nullptr);
        EXPECT_EQ(cut->sibling, nullptr);
        EXPECT_EQ(cut->ordered, nullptr);
        EXPECT_EQ(orderedNames(doc), c.ordered) << c.index;
        EXPECT_EQ(groups(doc), c.groups) << c.index;
        // The cut node is no longer reachable from doc, so the two are freed separately.
        velcor_xml_free(cut);
        velcor_xml_free(doc);
    }
    EXPECT_EQ(velcor_xml_cut(nullptr), nullptr);
}

TEST(VelcorXmlTree, CutNodeKeepsItsChildrenAndCanMove)
{
    ParsedXml x("<a><b><c>x</c></b><d/></a>");
    ASSERT_EQ(x.error(), "");
    velcor_xml_node* b = velcor_xml_cut(velcor_xml_child(x.doc, "b"));
    velcor_xml_node* d = velcor_xml_child(x.doc, "d");
    // Puts b under d at offset 0 of d's text; the output shows b's subtree came with it.
    velcor_xml_insert(b, d, 0);
    EXPECT_EQ(xmlText(x.doc), "<a><d><b><c>x</c></b></d></a>");
}

TEST(VelcorXmlTree, FreeingANodeFreesItsOrderedSuccessors)
{
    velcor_xml_node* doc = velcor_xml_new("a");
    velcor_xml_node* b = velcor_xml_add_child(doc, "b", 0);
    velcor_xml_add_child(b, "inner", 0);
    velcor_xml_add_child(doc, "c", 1);
    // Detached as a run: the document no longer points at b or c.
    doc->child = nullptr;
    // Releases b, its child inner, and c, which follows b on the ordered chain.
    velcor_xml_free(b);
    velcor_xml_free(doc);  // the sanitizer's leak check sees every node released
}

}  // namespace
