-- devices.lua: the size of the view the game is drawn into. The host calls
-- devices:setScreenSize(width, height) whenever the view changes size; the
-- game keeps drawing in its own units (game.width x game.height), stretched
-- over the view, so input positions are mapped back to game units here.

devices = {
    screenWidth = 480,
    screenHeight = 320,
}

function devices:setScreenSize(width, height)
    self.screenWidth = tonumber(width) or self.screenWidth
    self.screenHeight = tonumber(height) or self.screenHeight
end

-- A view position (origin lower left, y up) in game units.
function devices:toGame(x, y)
    local gameWidth = game and game.width or 480
    local gameHeight = game and game.height or 320
    local sx = self.screenWidth > 0 and gameWidth / self.screenWidth or 1
    local sy = self.screenHeight > 0 and gameHeight / self.screenHeight or 1
    return (tonumber(x) or 0) * sx, (tonumber(y) or 0) * sy
end
