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

local function drawScene(self)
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
