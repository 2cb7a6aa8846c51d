-- renderer.lua: Renderer draws the current scene into the game view.
--
-- Once the frame timer runs, the game draws from the timer's thread: each
-- frame of game logic ends with Renderer:updateCurrentView(view), which
-- locks the view's context, computes the scene graph and flushes. The view
-- is told so (setIsDrawingOnSeperateThread), so its own redraws on the main
-- thread draw nothing and cannot get in the way. Before play starts, the
-- view's redraws on the main thread call updateCurrentView themselves.

Renderer = {
    view = nil,
    frames = 0,
}

function Renderer:setView(view)
    self.view = view
end

function Renderer:removeCurrentView()
    self.view = nil
    self.drawingView = nil
end

-- Called at the end of each frame of game logic, on the timer's thread.
function Renderer:drawFrame()
    local view = self.view
    if view == nil then
        return
    end
    if self.drawingView ~= view then
        self.drawingView = view
        if view.setIsDrawingOnSeperateThread_ then
            view:setIsDrawingOnSeperateThread_(1)
        end
    end
    self:updateCurrentView(view)
end

-- Black over whatever the scene drew outside the world, rebuilt when the view's
-- size changes.
local function barsFor(left, right, bottom, top, width, height)
    local bars = scenegraph.renderEnvironmentNode.new()
    local function bar(x0, y0, x1, y1)
        if x1 - x0 <= 0 or y1 - y0 <= 0 then
            return
        end
        bars:addRenderNode(nodes.sprite({x = (x0 + x1) / 2, y = (y0 + y1) / 2, width = x1 - x0,
                                         height = y1 - y0, r = 0, g = 0, b = 0, a = 1}))
    end
    bar(left, bottom, 0, top)
    bar(width, bottom, right, top)
    bar(0, bottom, width, 0)
    bar(0, height, width, top)
    return bars
end

local function drawScene(self)
    local width, height = 480, 320
    if game then
        width, height = game.width, game.height
    end
    local left, right, bottom, top = devices:visibleArea()
    scenegraph.loadOrthoProjection(left, right, bottom, top, -1, 1, 0, 0)
    local scene = game and game.currentScene
    if scene ~= nil then
        scene:draw()
    else
        Renderer.blank:compute()
    end
    if self.barsGeneration ~= devices.generation then
        self.barsGeneration = devices.generation
        self.bars = barsFor(left, right, bottom, top, width, height)
    end
    self.bars:compute()
    self.frames = self.frames + 1
end

function Renderer:updateCurrentView(view)
    view = view or self.view
    if view == nil then
        return
    end
    view:lockContext()
    -- The context must be unlocked whatever the scene does.
    local ok, message = pcall(util.during, "Renderer:updateCurrentView", drawScene, self)
    if ok then
        view:flushContext()
    end
    view:unlockContext()
    if not ok then
        error(message, 0)
    end
end

-- What is drawn while no scene is current: black.
Renderer.blank = scenegraph.clearNode.new()
