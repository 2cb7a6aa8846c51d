-- scene.lua: the base class of the scenes.
--
-- A scene owns a tree of render environments: root -> layers -> drawing
-- nodes. The root's first child is a clear node. Opacity fades act on the
-- root; an environment's opacity change marks only its direct children, so
-- setOpacity also touches every layer, which marks the sprites in it.
--
-- Scenes read their look from their XML element: background (a tiled
-- image), stars (a scrolling layer that wraps around) and <text> elements.

Scene = class()

local sg = scenegraph

function Scene:init(game, name, element)
    self.game = game
    self.name = name
    self.element = element or {}
    self.time = 0
    self.opacity = 1
    self.fade = 0
    self.root = sg.renderEnvironmentNode.new()
    self.environments = {}
    self.texts = {}
    self.root:addRenderNode(sg.clearNode.new())
end

-- A new render environment, drawn after what its parent already holds.
function Scene:layer(parent, environment)
    environment = environment or sg.renderEnvironmentNode.new()
    ;(parent or self.root):addRenderNode(environment)
    self.environments[#self.environments + 1] = environment
    return environment
end

function Scene:setOpacity(opacity)
    self.opacity = opacity
    self.root:setOpacity(opacity)
    for _, environment in ipairs(self.environments) do
        environment:setOpacity(1)
    end
end

function Scene:draw()
    self.root:compute()
end

-- The tiled background and the wrapping star layer named by the scene's
-- element.
function Scene:buildBackdrop()
    local element = self.element
    local width, height = self.game.width, self.game.height
    local back = self:layer()
    if element.background then
        back:addRenderNode(nodes.sprite{
            image = element.background, x = width / 2, y = height / 2,
            width = width, height = height, wrapX = 2, wrapY = 2,
        })
    end
    if element.stars then
        local W = sg.wrapNode
        local wrap = self:layer(nil, W.new())
        wrap:setValueForPort(true, W.wrapX, true)
        wrap:setValueForPort(width, W.wrapWidth, true)
        wrap:setValueForPort(width / 2, W.x, true)
        local stars = nodes.sprite{
            image = element.stars, x = width / 2, y = height / 2, width = width, height = height,
        }
        wrap:addRenderNode(stars)
        self.stars = {wrap = wrap, sprite = stars, speed = util.number(element.starSpeed, 20)}
    end
end

function Scene:scrollStars()
    local stars = self.stars
    if stars == nil then
        return
    end
    local width = self.game.width
    local x = (width / 2 - self.time * stars.speed) % width
    nodes.move(stars.sprite, x, self.game.height / 2)
    stars.wrap:setValueForPort(x, sg.wrapNode.x, true)
end

-- The scene's <text> elements, in a layer of their own. A text with an id
-- is kept in self.texts[id]; a %d or %s in it is filled by setText.
function Scene:buildTexts(parent)
    local layer = self:layer(parent)
    for _, element in ipairs(util.children(self.element, "text")) do
        local r, g, b, a = util.color(element.color)
        local template = util.text(element) or ""
        local sprite, text = nodes.text{
            text = template:find("%%") and "" or template,
            x = util.number(element.x, 240), y = util.number(element.y, 160),
            size = util.number(element.size, 16), font = element.font or "Arial",
        }
        local entry = {sprite = sprite, text = text, template = template,
                       blink = util.number(element.blink, 0), alpha = a}
        entry.color = nodes.color(r, g, b, a)
        sprite:connectPortTo(sg.spriteNode.color, entry.color, sg.colorNode.output)
        entry.r, entry.g, entry.b = r, g, b
        layer:addRenderNode(sprite)
        if element.id then
            self.texts[element.id] = entry
        end
        self.texts[#self.texts + 1] = entry
    end
    return layer
end

function Scene:setText(id, ...)
    local entry = self.texts[id]
    if entry ~= nil then
        nodes.setText(entry.text, string.format(entry.template, ...))
    end
end

-- Blinking texts fade in and out with their period.
function Scene:animateTexts()
    for _, entry in ipairs(self.texts) do
        if entry.blink > 0 then
            local phase = (self.time % entry.blink) / entry.blink
            local alpha = entry.alpha * (0.55 + 0.45 * math.cos(phase * 2 * math.pi))
            nodes.setColor(entry.color, entry.r, entry.g, entry.b, alpha)
        end
    end
end

-- Subclasses extend these.
function Scene:enter()
    self:buildBackdrop()
    self:buildTexts()
end

function Scene:update(dt)
    self.time = self.time + dt
    self:scrollStars()
    self:animateTexts()
end

-- Drops everything the scene holds, so that its nodes go at the next
-- collection even while the scene object itself is still referenced.
function Scene:leave()
    for key in pairs(self) do
        self[key] = nil
    end
end
