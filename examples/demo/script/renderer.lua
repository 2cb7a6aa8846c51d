-- renderer.lua: Renderer draws the current scene into the game view.
--
-- The frame timer runs game logic on the Lua state's background thread and
-- then asks the view for a redraw; the view's redraw, on the main thread,
-- calls Renderer:updateCurrentView(view). All GL work (drawing, texture
-- loads by asset loader nodes, text rendering) therefore happens on the
-- main thread with the view's context current.

Renderer = {
    view = nil,
    frames = 0,
}

function Renderer:setView(view)
    self.view = view
end

function Renderer:removeCurrentView()
    self.view = nil
end

-- Called at the end of each frame of game logic.
function Renderer:requestRedraw()
    local view = self.view
    if view ~= nil and view.setNeedsDisplay then
        view:setNeedsDisplay()
    end
end

local function drawFrame(self)
    local width, height = 480, 320
    if game then
        width, height = game.width, game.height
    end
    scenegraph.loadOrthoProjection(0, width, 0, height, -1, 1, 0, 0)
    local scene = game and game.currentScene
    if scene ~= nil then
        scene:draw()
    else
        Renderer.blank:compute()
    end
    self.frames = self.frames + 1
end

function Renderer:updateCurrentView(view)
    view = view or self.view
    if view == nil then
        return
    end
    view:lockContext()
    -- The context must be unlocked whatever the scene does.
    local ok, message = pcall(util.during, "Renderer:updateCurrentView", drawFrame, self)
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
