-- devices.lua: the size of the view the game is drawn into. The host calls
-- devices:setScreenSize(width, height) whenever the view changes size (a
-- window of another size, full screen). The game's world stays 480 x 320
-- units, whole and centred: scaled by the largest factor that fits, a whole
-- number whenever at least 1 fits, with black bars on the sides that are left.
-- Input positions come in view pixels and are mapped back into the world.

devices = {
    screenWidth = 480,
    screenHeight = 320,
    scale = 1,
    offsetX = 0,
    offsetY = 0,
    generation = 0,
}

local function worldSize()
    return (game and game.width) or 480, (game and game.height) or 320
end

function devices:setScreenSize(width, height)
    width, height = tonumber(width), tonumber(height)
    if width and height and width >= 1 and height >= 1 then
        self.screenWidth, self.screenHeight = width, height
    end
    self:fit()
end

-- The scale and the world's lower-left corner in view pixels.
function devices:fit()
    local worldWidth, worldHeight = worldSize()
    local fits = math.min(self.screenWidth / worldWidth, self.screenHeight / worldHeight)
    -- Whole numbers keep every world pixel the same size on screen.
    self.scale = fits >= 1 and math.floor(fits) or fits
    self.offsetX = math.floor((self.screenWidth - worldWidth * self.scale) / 2)
    self.offsetY = math.floor((self.screenHeight - worldHeight * self.scale) / 2)
    self.fittedWidth, self.fittedHeight = worldWidth, worldHeight
    self.generation = self.generation + 1
end

-- Fits again when the world's size is known only after the view's.
local function fitted(self)
    local worldWidth, worldHeight = worldSize()
    if self.fittedWidth ~= worldWidth or self.fittedHeight ~= worldHeight then
        self:fit()
    end
end

-- The world units at the view's edges: left, right, bottom, top.
function devices:visibleArea()
    fitted(self)
    local s = self.scale
    return -self.offsetX / s, (self.screenWidth - self.offsetX) / s, -self.offsetY / s,
        (self.screenHeight - self.offsetY) / s
end

-- A view position (origin lower left, y up) in world units.
function devices:toGame(x, y)
    fitted(self)
    local s = self.scale
    return ((tonumber(x) or 0) - self.offsetX) / s, ((tonumber(y) or 0) - self.offsetY) / s
end
