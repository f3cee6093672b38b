/*
 * Holds the building, lookup and teardown of the element tree. Children are added through
 * AppendChild and attributes through the UTF-8 SetAttribute, so the null checks and the append
 * order sit in those two. The pointers given out are borrowed: the tree keeps ownership, and they
 * end with the element they point to. A child's address survives later additions to its parent,
 * but a value from GetAttribute may not survive another SetAttribute on the same element, as the
 * attribute list can move.
 */
#include "Jabber/xml/XmlElement.h"

#include "Jabber/xml/XmlText.h"

#include <cstring>

XmlElement::XmlElement(std::string name, const wchar_t* text) : name(std::move(name)), text(Utf8FromWide(text)) {}

XmlElement::~XmlElement()
{
    // Descendants are taken out and destroyed from a list of our own, each once its own children
    // have been taken out too, so no destructor below this one has anything left to walk. They go
    // in the order they were made, which the platform's heap frees far faster than the reverse.
    std::vector<std::unique_ptr<XmlElement>> pending;
    pending.swap(children);
    // The size is read anew each round because the list grows while it is walked. For children a
    // (holding c) and b, the list starts as a, b; taking out a appends c, then b and c follow.
    for (size_t i = 0; i < pending.size(); ++i) {
        // The element leaves the list before its children are appended, since push_back may move
        // the list's storage. It is destroyed at the end of this round.
        std::unique_ptr<XmlElement> next = std::move(pending[i]);
        for (std::unique_ptr<XmlElement>& child : next->children) pending.push_back(std::move(child));
        // Moving left null pointers behind; clearing them gives the element's own destructor an
        // empty list.
        next->children.clear();
    }
}

XmlElement* AddChild(XmlElement* parent, const char* name)
{
    if (!parent) return nullptr;
    // A null name becomes an empty one, which makes an element that is serialised without tags.
    return AppendChild(parent, std::unique_ptr<XmlElement>(new XmlElement(name ? name : "")));
}

XmlElement* AddTextChild(XmlElement* parent, const char* name, const std::string& text)
{
    XmlElement* child = AddChild(parent, name);
    if (child) child->text = text;
    return child;
}

XmlElement* AddTextChild(XmlElement* parent, const char* name, const wchar_t* text)
{
    XmlElement* child = AddChild(parent, name);
    if (child) child->text = Utf8FromWide(text);
    return child;
}

XmlElement* AppendChild(XmlElement* parent, std::unique_ptr<XmlElement> child)
{
    if (!parent || !child) return nullptr;
    parent->children.push_back(std::move(child));
    // The vector holds owning pointers, so its growth moves those and not the elements, and this
    // address stays good until the child is removed or destroyed.
    return parent->children.back().get();
}

XmlElement* SetAttribute(XmlElement* element, const char* name, const std::string& value)
{
    if (!element || !name || !*name) return nullptr;
    element->attributes.push_back(XmlAttribute{name, value});
    return element;
}

XmlElement* SetAttribute(XmlElement* element, const char* name, const wchar_t* value)
{
    return SetAttribute(element, name, Utf8FromWide(value));
}

XmlElement* SetAttributeInt(XmlElement* element, const char* name, long long number)
{
    return SetAttribute(element, name, std::to_string(number));
}

const std::string* GetAttribute(const XmlElement* element, const char* name)
{
    if (!element || !name || !*name) return nullptr;
    // The first match wins, so a second value appended under the same name is not seen here.
    for (const XmlAttribute& attribute : element->attributes)
        if (attribute.name == name) return &attribute.value;
    return nullptr;
}

namespace {

// Element is deduced as const or non-const XmlElement, so one body serves both overloads and a
// const tree gives const pointers.
template <typename Element> Element* FirstChildOf(Element* element)
{
    return element && !element->children.empty() ? element->children.front().get() : nullptr;
}

template <typename Element> Element* FindChildOf(Element* element, const char* name, int n)
{
    if (!element || !name || !*name) return nullptr;
    // n goes down on a name match alone. With n = 2 and children item, x, item it falls to 1,
    // stays there for x, then reaches 0 at the third child. An n below 1 finds nothing.
    for (const std::unique_ptr<XmlElement>& child : element->children)
        if (child->name == name && --n == 0) return child.get();
    return nullptr;
}

template <typename Element>
Element* FindChildWithAttributeOf(Element* element, const char* name, const char* attrName, const std::string& value)
{
    // An empty value finds nothing, even where a child has the attribute with an empty value.
    if (!element || !name || !*name || !attrName || !*attrName || value.empty()) return nullptr;
    for (const std::unique_ptr<XmlElement>& child : element->children) {
        if (child->name != name) continue;
        const std::string* found = GetAttribute(child.get(), attrName);
        if (found && *found == value) return child.get();
    }
    return nullptr;
}

}  // namespace

const XmlElement* FirstChild(const XmlElement* element) { return FirstChildOf(element); }
XmlElement* FirstChild(XmlElement* element) { return FirstChildOf(element); }

const XmlElement* FindChild(const XmlElement* element, const char* name, int n) { return FindChildOf(element, name, n); }
XmlElement* FindChild(XmlElement* element, const char* name, int n) { return FindChildOf(element, name, n); }

std::vector<const XmlElement*> ChildrenNamed(const XmlElement* element, const char* name)
{
    std::vector<const XmlElement*> found;
    if (!element || !name || !*name) return found;
    for (const std::unique_ptr<XmlElement>& child : element->children)
        if (child->name == name) found.push_back(child.get());
    return found;
}

const XmlElement* FindChildWithAttribute(const XmlElement* element, const char* name, const char* attrName,
                                         const std::string& value)
{
    return FindChildWithAttributeOf(element, name, attrName, value);
}

XmlElement* FindChildWithAttribute(XmlElement* element, const char* name, const char* attrName, const std::string& value)
{
    return FindChildWithAttributeOf(element, name, attrName, value);
}

bool RemoveChild(XmlElement* parent, const XmlElement* child)
{
    if (!parent || !child) return false;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
        // Compared by address among direct children; a deeper descendant is not found. Erasing
        // destroys the child with its subtree, so the caller's child pointer is dead after a true
        // result.
        if (it->get() == child) {
            parent->children.erase(it);
            return true;
        }
    }
    return false;
}

size_t ElementBytes(const XmlElement* element)
{
    size_t bytes = 0;
    std::vector<const XmlElement*> pending;
    if (element) pending.push_back(element);
    while (!pending.empty()) {
        const XmlElement* next = pending.back();
        pending.pop_back();
        // Lengths are counted, not capacities, so spare room in the strings and vectors is left
        // out. A childless "item" with id "7" and no text counts sizeof(XmlElement) + 4 +
        // sizeof(XmlAttribute) + 3.
        bytes += sizeof(XmlElement) + next->name.size() + next->text.size();
        for (const XmlAttribute& attribute : next->attributes)
            bytes += sizeof(XmlAttribute) + attribute.name.size() + attribute.value.size();
        for (const std::unique_ptr<XmlElement>& child : next->children) pending.push_back(child.get());
    }
    return bytes;
}
