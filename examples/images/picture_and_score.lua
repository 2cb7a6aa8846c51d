-- A picture loaded from a file and a score rendered from text, both drawn as
-- sprites into a 480 x 320 view: the picture centred at (120, 160) at twice
-- its size, "Score: 10" centred at (340, 160).
-- Run: larkspin-lua --gl --screenshot out.png examples/images/picture_and_score.lua PICTURE.png
local sg = scenegraph

local function color(r, g, b)
    local node = sg.colorNode.new()
    node:setValueForPort(r, node.r, true)
    node:setValueForPort(g, node.g, true)
    node:setValueForPort(b, node.b, true)
    return node
end

local function sprite(x, y)
    local node = sg.spriteNode.new()
    node:setValueForPort(x, node.x, true)
    node:setValueForPort(y, node.y, true)
    node:connectPortTo(node.color, color(1, 1, 1), sg.colorNode.output)
    return node
end

function main(picturePath)
    sg.loadOrthoProjection(0, 480, 0, 320, -1, 1, 0, 0)
    local root = sg.renderEnvironmentNode.new()
    local clear = sg.clearNode.new()
    clear:connectPortTo(0, color(0, 0, 0), sg.colorNode.output)
    root:addRenderNode(clear)

    local image, width, height = platformWrappers.loadImageFromFile(picturePath)
    if image then
        local picture = sprite(120, 160)
        picture:setValueForPort(image, picture.image, true)
        picture:setValueForPort(width * 2, picture.width, true)
        picture:setValueForPort(height * 2, picture.height, true)
        root:addRenderNode(picture)
    end

    local text = sg.stringToImageNode.new()
    text:setValueForPort("Score: 10", text.text, true)
    text:setValueForPort("Arial", text.font, true)
    text:setValueForPort(24, text.size, true)
    local label = sprite(340, 160)
    label:connectPortTo(label.image, text, text.image)
    label:connectPortTo(label.width, text, text.width)
    label:connectPortTo(label.height, text, text.height)
    root:addRenderNode(label)

    root:compute()
    print("text", label:valueForPort(label.width), label:valueForPort(label.height))
end
