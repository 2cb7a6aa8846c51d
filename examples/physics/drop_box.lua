-- Drops a box onto the ground, steps two simulated seconds and prints where
-- the box came to rest (in pixels) and the contact the script was told about.
-- Run: build/bin/larkspin-lua examples/physics/drop_box.lua

local GROUND, BOX = 1, 2          -- actor IDs
local SOLID = 2                   -- fixture ID shared by both; 2 also makes the contact followed
local STEP = 1 / 60

local world = physics.World:new(0, 500, true) -- 500 px/s^2 downwards = 10 m/s^2

-- A body with one box fixture that collides with bodies of the given category.
local function addBox(actorID, bodyType, x, y, halfWidth, halfHeight, category, collidesWith)
    local bodyDefinition = physics.BodyDefinition:new()
    bodyDefinition:setType(bodyType)
    bodyDefinition:setPosition(x, y)
    bodyDefinition:setActorID(actorID)
    bodyDefinition:addCollisionCategory(category)
    local body = world:createBody(bodyDefinition)

    local shape = physics.PolygonShape:new()
    shape:setAsBox(halfWidth, halfHeight)
    local fixtureDefinition = physics.FixtureDefinition.new()
    fixtureDefinition:setShape(shape)
    fixtureDefinition:setDensity(1)
    fixtureDefinition:setFixtureID(SOLID)
    fixtureDefinition:addCollisionMaskCategory(collidesWith)
    body:createFixture(fixtureDefinition)
    return body
end

local ground = addBox(GROUND, 0, 240, 300, 240, 10, 1, 2)
local box = addBox(BOX, 2, 240, 100, 10, 10, 2, 1)

local function describe(fixture)
    return string.format("fixture %d of actor %d", fixture:fixtureID(), fixture:body():actorID())
end

function fixtureCollisionBegan(a, b)
    print(string.format("fixtureCollisionBegan: %s, %s", describe(a), describe(b)))
end

for _ = 1, 120 do
    world:step(STEP, 10, 8)
end

local x, y = box:position()
print(string.format("box rests at (%.1f, %.1f) px", x, y))
local groundX, groundY = ground:position()
print(string.format("ground at (%.1f, %.1f) px", groundX, groundY))
