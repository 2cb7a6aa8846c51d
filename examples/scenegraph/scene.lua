-- A small scene: a clear node, two coloured sprites, a replicated row of
-- squares and a particle fountain, drawn into a 480 x 320 view.
-- Run: larkspin-lua --gl --screenshot out.png examples/scenegraph/scene.lua
local sg = scenegraph

local function color(r, g, b, a)
    local node = sg.colorNode.new()
    node:setValueForPort(r, node.r, true)
    node:setValueForPort(g, node.g, true)
    node:setValueForPort(b, node.b, true)
    node:setValueForPort(a or 1, node.a, true)
    return node
end

local function sprite(x, y, width, height, tint)
    local node = sg.spriteNode.new()
    node:setValueForPort(x, node.x, true)
    node:setValueForPort(y, node.y, true)
    node:setValueForPort(width, node.width, true)
    node:setValueForPort(height, node.height, true)
    node:connectPortTo(node.color, tint, tint.output)
    return node
end

sg.loadOrthoProjection(0, 480, 0, 320, -1, 1, 0, 0)

local root = sg.renderEnvironmentNode.new()

-- Clear to a dark blue.
local clear = sg.clearNode.new()
clear:connectPortTo(0, color(0, 0, 0.25), sg.colorNode.output)
root:addRenderNode(clear)

-- A red square at the upper left, a green one at the upper right, rotated.
root:addRenderNode(sprite(100, 240, 80, 80, color(1, 0, 0)))
local green = sprite(380, 240, 80, 80, color(0, 1, 0))
green:setValueForPort(45, green.angle, true)
root:addRenderNode(green)

-- A row of five yellow squares from (60, 80), one every 40 units.
local row = sg.replicatorNode.new()
row:setValueForPort(0, row.angle, true)
row:setValueForPort(40, row.spacing, true)
row:setValueForPort(5, row.copies, true)
row:addRenderNode(sprite(60, 80, 20, 20, color(1, 1, 0)))
root:addRenderNode(row)

-- A white-to-orange fountain rising from (360, 60).
local fountain = sg.particleSystemNode.new()
local ps = sg.particleSystemNode
fountain:setValueForPort(200, ps.numParticles, true)
fountain:setValueForPort(true, ps.spawnParticles, true)
fountain:setValueForPort(360, ps.x, true)
fountain:setValueForPort(60, ps.y, true)
fountain:setValueForPort(80, ps.direction, true)
fountain:setValueForPort(60, ps.speed, true)
fountain:setValueForPort(-30, ps.gravityY, true)
fountain:setValueForPort(2, ps.lifetime, true)
fountain:setValueForPort(6, ps.size, true)
fountain:setValueForPort(2, ps.sizeTarget, true)
fountain:setValueForPort(2, ps.sizeTransitionTime, true)
fountain:setValueForPort(90, ps.angularVelocity, true)
fountain:setValueForPort(1.5, ps.colorTransitionTime, true)
fountain:connectPortTo(ps.color, color(1, 1, 1), sg.colorNode.output)
fountain:connectPortTo(ps.colorTarget, color(1, 0.5, 0, 0.5), sg.colorNode.output)
root:addRenderNode(fountain)

-- Run the clock for three seconds so the fountain fills out; the last frame stays.
for frame = 0, 60 do
    fountain:setValueForPort(1 + frame * 0.05, ps.time, true)
    root:compute()
end
