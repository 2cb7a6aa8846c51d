-- nodes.lua: small builders for the scene graph nodes the scenes use. Each
-- returns the node handle; port values are set with marking, so the next
-- frame reads them.

nodes = {}

local sg = scenegraph

function nodes.set(node, port, value)
    node:setValueForPort(value, port, true)
end

function nodes.color(r, g, b, a)
    local node = sg.colorNode.new()
    nodes.setColor(node, r, g, b, a)
    return node
end

function nodes.setColor(node, r, g, b, a)
    node:setValueForPort(r or 1, sg.colorNode.r, true)
    node:setValueForPort(g or 1, sg.colorNode.g, true)
    node:setValueForPort(b or 1, sg.colorNode.b, true)
    node:setValueForPort(a or 1, sg.colorNode.a, true)
end

-- Connects options.color, or a colour node made from options.r, g, b, a, to the
-- sprite's colour; returns that colour node.
local function tint(sprite, options)
    local color = options.color
    if color == nil and options.r then
        color = nodes.color(options.r, options.g, options.b, options.a)
    end
    if color ~= nil then
        sprite:connectPortTo(sg.spriteNode.color, color, sg.colorNode.output)
    end
    return color
end

-- An image loader: fetches the image through AssetManager when read.
function nodes.imageLoader(name)
    local loader = sg.assetLoaderNode.new(sg.IMAGE)
    loader:setValueForPort(name, sg.assetLoaderNode.name, true)
    return loader
end

-- A sprite. options fields: x, y, width, height, angle, image (a file name),
-- color (a colour node) or r, g, b, a, blend, wrapX / wrapY (wrap modes).
function nodes.sprite(options)
    local S = sg.spriteNode
    local sprite = S.new()
    sprite:setValueForPort(options.x or 0, S.x, true)
    sprite:setValueForPort(options.y or 0, S.y, true)
    sprite:setValueForPort(options.width or 0, S.width, true)
    sprite:setValueForPort(options.height or 0, S.height, true)
    sprite:setValueForPort(options.angle or 0, S.angle, true)
    sprite:setValueForPort(options.blend or 0, S.blendingMode, true)
    -- Wrap modes before the image arrives, so that the first draw picks
    -- the wrapping renderer.
    sprite:setValueForPort(options.wrapX or 0, S.horizontalWrapping, true)
    sprite:setValueForPort(options.wrapY or 0, S.verticalWrapping, true)
    local color = tint(sprite, options)
    if options.image ~= nil then
        local loader = nodes.imageLoader(options.image)
        sprite:connectPortTo(S.image, loader, sg.assetLoaderNode.asset)
    end
    return sprite, color
end

function nodes.move(sprite, x, y)
    sprite:setValueForPort(x, sg.spriteNode.x, true)
    sprite:setValueForPort(y, sg.spriteNode.y, true)
end

-- A text: a string-to-image node feeding a sprite's image and size.
-- options fields: text, x, y, font, size, alignment, color / r, g, b, a.
-- Returns the sprite and the text node (set its text port to change it).
function nodes.text(options)
    local T = sg.stringToImageNode
    local S = sg.spriteNode
    local text = T.new()
    local sprite = S.new()
    sprite:setValueForPort(options.x or 0, S.x, true)
    sprite:setValueForPort(options.y or 0, S.y, true)
    if text == nil then
        -- A host without text rendering: the sprite stays empty.
        return sprite, nil
    end
    text:setValueForPort(options.text or "", T.text, true)
    text:setValueForPort(options.font or "Arial", T.font, true)
    text:setValueForPort(options.size or 16, T.size, true)
    text:setValueForPort(options.alignment or 1, T.alignment, true)
    sprite:connectPortTo(S.image, text, T.image)
    sprite:connectPortTo(S.width, text, T.width)
    sprite:connectPortTo(S.height, text, T.height)
    tint(sprite, options)
    return sprite, text
end

function nodes.setText(textNode, value)
    if textNode == nil then
        return
    end
    textNode:setValueForPort(value, sg.stringToImageNode.text, true)
end

-- A burst of particles at (x, y) in the colour (r, g, b), fading out: a
-- render environment holding one small particle system per direction.
-- The particles of a system share the direction current at their birth,
-- so each system sprays one sector; the scene turns each emitter a little
-- every frame and keeps spawning for a moment (PlayScene:updateBursts).
-- Returns the environment and the list of systems with their directions.
function nodes.burst(x, y, r, g, b)
    local P = sg.particleSystemNode
    local environment = sg.renderEnvironmentNode.new()
    local startColor = nodes.color(r, g, b, 1)
    local endColor = nodes.color(r, g, b, 0)
    local spark = nodes.imageLoader("spark.png")
    local systems = {}
    for i = 1, 6 do
        local system = P.new()
        system:setValueForPort(4, P.numParticles, true)
        system:setValueForPort(true, P.spawnParticles, true)
        system:setValueForPort(x, P.x, true)
        system:setValueForPort(y, P.y, true)
        system:setValueForPort(0.4, P.lifetime, true)
        system:setValueForPort(140, P.speed, true)
        system:setValueForPort(-200, P.gravityY, true)
        system:setValueForPort(16, P.size, true)
        system:setValueForPort(4, P.sizeTarget, true)
        system:setValueForPort(0.4, P.sizeTransitionTime, true)
        system:setValueForPort(180, P.angularVelocity, true)
        system:setValueForPort(0.4, P.colorTransitionTime, true)
        system:setValueForPort(2, P.blendingMode, true)
        system:connectPortTo(P.color, startColor, sg.colorNode.output)
        system:connectPortTo(P.colorTarget, endColor, sg.colorNode.output)
        system:connectPortTo(P.image, spark, sg.assetLoaderNode.asset)
        environment:addRenderNode(system)
        systems[i] = {node = system, direction = i * 60 + math.random() * 30}
    end
    return environment, systems
end
