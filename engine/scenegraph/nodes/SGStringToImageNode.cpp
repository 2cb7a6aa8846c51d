#include "engine/scenegraph/nodes/SGStringToImageNode.h"

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGModuleKinds.h"

SGStringToImageNode::SGStringToImageNode() {
    addOutputPort(&image, IMAGE);
    addOutputPort(&width, NUMBER);
    addOutputPort(&height, NUMBER);
    addInputPort(&text, STRING);
    addInputPort(&font, STRING);
    addInputPort(&size, NUMBER);
    addInputPort(&alignment, INTEGER);
    width.value.number = 0.0f;
    height.value.number = 0.0f;
    // Not a display name of the font table, so the default renders in ArialMT.
    auto* defaultFont = new SGString("LucidaGrande");
    font.primitiveSetString(defaultFont);
    defaultFont->release();
    size.value.number = 12.0f;
    alignment.value.integer = 1;
}

SGPort* SGStringToImageNode::portForID(int32_t id) {
    // Listed in PortID order, since the ID is used as the index; a new port needs its place in
    // both.
    SGPort* ports[] = {&image, &width, &height, &text, &font, &size, &alignment};
    return id >= 0 && id <= alignmentID ? ports[id] : nullptr;
}

void SGStringToImageNode::compute() {
    SGString* textValue = text.getValue().string;
    float sizeValue = size.getValue().number;
    int32_t alignmentValue = alignment.getValue().integer;
    SGString* fontValue = font.getValue().string;
    // An image made without a texture (no GL context yet) is made again.
    if (image.value.image && image.value.image->textureName != 0 && textValue && fontValue &&
        *textValue == shownText && *fontValue == shownFont && sizeValue == shownSize &&
        alignmentValue == shownAlignment) {
        return;
    }
    SGImage* rendered = textValue && fontValue
                            ? LKLabelImageFromString(image.value.image, textValue->c_str(),
                                                     fontValue->c_str(), sizeValue, alignmentValue)
                            : nullptr;
    if (!rendered) {
        image.clearValue();
        width.value.number = 0.0f;
        height.value.number = 0.0f;
        return;
    }
    float renderedWidth = static_cast<float>(rendered->width) * rendered->floatWidth;
    float renderedHeight = static_cast<float>(rendered->height) * rendered->floatHeight;
    // The port lets go of the previous image (unless it was written again), which
    // gives up its texture or place when nothing else holds it.
    image.primitiveSetImage(rendered);
    rendered->release();
    shownText = *textValue;
    shownFont = *fontValue;
    shownSize = sizeValue;
    shownAlignment = alignmentValue;
    width.value.number = renderedWidth;
    height.value.number = renderedHeight;
}

namespace {

int stringToImageNode_new(lua_State* L) {
    return SGPushNewNode<SGStringToImageNode>(L, "scenegraph.stringToImageNodeMT");
}

const luaL_Reg stringToImageNodeFunctions[] = {{"new", stringToImageNode_new}, {nullptr, nullptr}};

// Names for scripts, each tied to the ID that portForID uses as its index. The sprite node's
// image, width and height inputs have different IDs, so the constants of the two kinds cannot be
// exchanged.
const SGConst_reg stringToImageNodeConstants[] = {
    {"image", SGStringToImageNode::imageID},         {"width", SGStringToImageNode::widthID},
    {"height", SGStringToImageNode::heightID},       {"text", SGStringToImageNode::textID},
    {"font", SGStringToImageNode::fontID},           {"size", SGStringToImageNode::sizeID},
    {"alignment", SGStringToImageNode::alignmentID}, {nullptr, 0},
};

} // namespace

const SGKindLib SGStringToImageNodeLib = {stringToImageNodeFunctions, stringToImageNodeConstants};
