-- scene_play.lua: the play scene. A paddle (arrow keys or mouse), a ball
-- and a wall of bricks, all Box2D bodies in a world without gravity.
--
-- Collision categories: walls 1, paddle 2, bricks 3, ball 4. Only the
-- ball's fixture lists a mask (walls, paddle, bricks), so everything
-- collides with the ball and nothing else collides. Every fixture has
-- fixture ID 2, which both lets fixtures meet (IDs must match) and marks
-- each body as one whose contacts are reported to fixtureCollisionBegan.
--
-- Contacts only record what happened; the scene acts on it after the
-- world step (bodies cannot be destroyed while the world steps).

PlayScene = class(Scene)

local sg = scenegraph
local WALL, PADDLE, BRICK, BALL = 1, 2, 3, 4
local FIXTURE = 2
local WALL_ACTOR, PADDLE_ACTOR, BALL_ACTOR, BRICK_ACTOR = 1, 2, 3, 100

local function boxBody(world, bodyType, actor, category, x, y, halfWidth, halfHeight)
    local definition = physics.BodyDefinition:new()
    definition:setType(bodyType)
    definition:setPosition(x, y)
    definition:setActorID(actor)
    definition:addCollisionCategory(category)
    local body = world:createBody(definition)
    local shape = physics.PolygonShape:new()
    shape:setAsBox(halfWidth, halfHeight)
    local fixture = physics.FixtureDefinition.new()
    fixture:setShape(shape)
    fixture:setFixtureID(FIXTURE)
    fixture:setFriction(0)
    fixture:setRestitution(1)
    body:createFixture(fixture)
    return body
end

function PlayScene:enter()
    local element = self.element
    local game = self.game
    self:buildBackdrop()

    self.score = 0
    self.level = 1
    self.lives = game:startingLives()
    self.attract = game:attractMode()
    self.contacts = {}
    self.bursts = {}
    self.bricks = {}       -- by actor ID
    self.bricksBuilt = 0
    self.launchAt = nil
    self.paused = false

    local paddleElement = util.child(element, "paddle") or {}
    local ballElement = util.child(element, "ball") or {}
    self.paddle = {
        x = game.width / 2,
        y = util.number(paddleElement.y, 24),
        width = util.number(paddleElement.width, 64),
        height = util.number(paddleElement.height, 12),
        speed = util.number(paddleElement.speed, 360),
    }
    self.ball = {
        radius = util.number(ballElement.radius, 6),
        baseSpeed = util.number(ballElement.speed, 260),
        speedUp = util.number(ballElement.speedUp, 6),
        maxSpeed = util.number(ballElement.maxSpeed, 420),
        launched = false,
    }
    self.ball.speed = self.ball.baseSpeed

    self.world = physics.World:new(0, 0, true)
    local w, h = game.width, game.height
    boxBody(self.world, 0, WALL_ACTOR, WALL, -10, h / 2, 10, h)
    boxBody(self.world, 0, WALL_ACTOR, WALL, w + 10, h / 2, 10, h)
    boxBody(self.world, 0, WALL_ACTOR, WALL, w / 2, h + 10, w, 10)

    local paddle = self.paddle
    paddle.body = boxBody(self.world, 1, PADDLE_ACTOR, PADDLE, paddle.x, paddle.y, paddle.width / 2, paddle.height / 2)
    self:createBall()

    -- Layers, back to front: backdrop, bricks, particles, paddle and ball, HUD.
    self.brickLayer = self:layer()
    self.particleLayer = self:layer()
    local actors = self:layer()
    paddle.sprite = nodes.sprite{image = paddleElement.image or "paddle.png",
                                 x = paddle.x, y = paddle.y, width = paddle.width, height = paddle.height}
    actors:addRenderNode(paddle.sprite)
    local diameter = self.ball.radius * 2
    self.ball.sprite = nodes.sprite{image = ballElement.image or "ball.png", x = paddle.x,
                                    y = paddle.y + diameter, width = diameter, height = diameter}
    actors:addRenderNode(self.ball.sprite)

    local hud = self:buildTexts()
    local livesElement = util.child(element, "lives") or {}
    local R = sg.replicatorNode
    self.livesRow = self:layer(hud, R.new())
    self.livesRow:setValueForPort(0, R.angle, true)
    self.livesRow:setValueForPort(util.number(livesElement.spacing, 18), R.spacing, true)
    self.livesRow:setValueForPort(self.lives, R.copies, true)
    self.livesRow:addRenderNode(nodes.sprite{image = livesElement.image or "heart.png",
                                             x = util.number(livesElement.x, 14), y = util.number(livesElement.y, 306),
                                             width = 16, height = 16})

    self:buildBricks()
    self:updateHud()
    self:resetBall()
    -- Decoded now rather than at the first hit, which would stall that frame.
    for _, name in ipairs({"hit.ogg", "brick.ogg", "lose.ogg"}) do
        AssetManager:soundForName(name)
    end
end

function PlayScene:createBall()
    local ball = self.ball
    local definition = physics.BodyDefinition:new()
    definition:setType(2)
    definition:setPosition(self.paddle.x, self.paddle.y + 20)
    definition:setActorID(BALL_ACTOR)
    definition:addCollisionCategory(BALL)
    definition:setFixedRotation(true)
    ball.body = self.world:createBody(definition)
    local shape = physics.CircleShape:new(ball.radius)
    local fixture = physics.FixtureDefinition.new()
    fixture:setShape(shape)
    fixture:setDensity(1)
    fixture:setFriction(0)
    fixture:setRestitution(1)
    fixture:setFixtureID(FIXTURE)
    fixture:addCollisionMaskCategory(WALL)
    fixture:addCollisionMaskCategory(PADDLE)
    fixture:addCollisionMaskCategory(BRICK)
    ball.body:createFixture(fixture)
end

function PlayScene:buildBricks()
    local bricksElement = util.child(self.element, "bricks") or {}
    local width = util.number(bricksElement.width, 40)
    local height = util.number(bricksElement.height, 16)
    local gap = util.number(bricksElement.gap, 4)
    local columns = util.number(bricksElement.columns, 10)
    local top = util.number(bricksElement.top, 280)
    local left = (self.game.width - columns * width - (columns - 1) * gap) / 2 + width / 2
    local rows = util.children(bricksElement, "row")
    self.bricksLeft = 0
    for rowIndex, row in ipairs(rows) do
        local r, g, b = util.color(row.color)
        local y = top - (rowIndex - 1) * (height + gap)
        for column = 1, columns do
            local x = left + (column - 1) * (width + gap)
            self.bricksBuilt = self.bricksBuilt + 1
            local brick = {
                x = x, y = y, r = r, g = g, b = b,
                points = util.number(row.points, 10),
                actor = BRICK_ACTOR + self.bricksBuilt,
            }
            brick.body = boxBody(self.world, 0, brick.actor, BRICK, x, y, width / 2, height / 2)
            brick.sprite = nodes.sprite{image = bricksElement.image or "brick.png", x = x, y = y,
                                        width = width, height = height, r = r, g = g, b = b}
            self.brickLayer:addRenderNode(brick.sprite)
            self.bricks[brick.actor] = brick
            self.bricksLeft = self.bricksLeft + 1
        end
    end
end

function PlayScene:updateHud()
    self:setText("score", self.score)
    self:setText("level", self.level)
    self.livesRow:setValueForPort(self.lives, sg.replicatorNode.copies, true)
end

-- The ball waits on the paddle until it is launched.
function PlayScene:resetBall()
    local ball = self.ball
    ball.launched = false
    ball.body:setLinearVelocity(0, 0)
    self.launchAt = self.attract and self.time + 0.8 or nil
    self:holdBall()
end

function PlayScene:holdBall()
    local ball, paddle = self.ball, self.paddle
    ball.body:setPositionAndAngle(paddle.x, paddle.y + paddle.height / 2 + ball.radius + 1, 0)
    ball.body:setLinearVelocity(0, 0)
end

function PlayScene:launch()
    local ball = self.ball
    if ball.launched then
        return
    end
    ball.launched = true
    -- Straight up in test mode, so a test knows where the ball goes.
    local angle = self.game:testMode() and 90 or (math.random() < 0.5 and 60 or 120)
    local a = math.rad(angle)
    ball.body:setLinearVelocity(math.cos(a) * ball.speed, math.sin(a) * ball.speed)
end

function PlayScene:keyDown(key)
    if key == "space" then
        if self.paused then
            self:togglePause()
        else
            self:launch()
        end
    elseif key == "p" then
        self:togglePause()
    elseif key == "esc" then
        self:endGame()
    end
end

function PlayScene:mouseDown()
    self:launch()
end

function PlayScene:togglePause()
    self.paused = not self.paused
    if self.paused then
        Sound.pauseMusic()
    else
        Sound.resumeMusic()
    end
    self:setText("paused", self.paused and "paused" or "")
end

-- Where the paddle wants to go this frame.
function PlayScene:paddleTarget(dt)
    local paddle = self.paddle
    if self.attract then
        local ball = self.ball
        local bx = select(1, ball.body:position())
        -- Aim a little off the ball's centre; now and then far enough to miss,
        -- so attract games end.
        self.aim = self.aim or 0
        return bx + self.aim
    end
    local x = paddle.x
    if Input.keys.left then x = x - paddle.speed * dt end
    if Input.keys.right then x = x + paddle.speed * dt end
    if Input.mouseMovedAt ~= nil and Input.mouseMovedAt ~= self.mouseSeen then
        self.mouseSeen = Input.mouseMovedAt
        x = Input.mouseX
    end
    return x
end

function PlayScene:movePaddle(dt)
    local paddle = self.paddle
    local target = self:paddleTarget(dt)
    local step = paddle.speed * dt * (self.attract and 1.2 or 1000)
    local x = paddle.x + util.clamp(target - paddle.x, -step, step)
    local half = paddle.width / 2
    paddle.x = util.clamp(x, half, self.game.width - half)
    paddle.body:setPositionAndAngle(paddle.x, paddle.y, 0)
    nodes.move(paddle.sprite, paddle.x, paddle.y)
end

function PlayScene:collisionBegan(a, b)
    local actorA, actorB = a:body():actorID(), b:body():actorID()
    local other = actorA == BALL_ACTOR and actorB or actorB == BALL_ACTOR and actorA or nil
    if other ~= nil then
        self.contacts[#self.contacts + 1] = other
    end
end

function PlayScene:handleContacts()
    local contacts = self.contacts
    self.contacts = {}
    local bx = self.ball.body:position()
    for _, actor in ipairs(contacts) do
        if actor == PADDLE_ACTOR then
            self:bounceOffPaddle(bx)
            Sound.play("hit.ogg", bx)
        elseif actor == WALL_ACTOR then
            Sound.play("hit.ogg", bx, 0.6)
        elseif self.bricks[actor] then
            self:breakBrick(self.bricks[actor])
        end
    end
end

-- The further from the paddle's centre the ball lands, the flatter it leaves.
function PlayScene:bounceOffPaddle(bx)
    local paddle, ball = self.paddle, self.ball
    local offset = util.clamp((bx - paddle.x) / (paddle.width / 2), -1, 1)
    local a = math.rad(90 - offset * 60)
    ball.body:setLinearVelocity(math.cos(a) * ball.speed, math.abs(math.sin(a)) * ball.speed)
    if self.attract then
        local miss = math.random() < 0.18
        self.aim = (math.random() * 2 - 1) * (miss and 60 or 24)
    end
end

function PlayScene:breakBrick(brick)
    self.bricks[brick.actor] = nil
    self.world:destroyBody(brick.body)
    brick.body = nil
    self.brickLayer:removeRenderNode(brick.sprite)
    brick.sprite = nil
    self.bricksLeft = self.bricksLeft - 1
    self.score = self.score + brick.points
    local ball = self.ball
    ball.speed = math.min(ball.maxSpeed, ball.speed + ball.speedUp)
    Sound.play("brick.ogg", brick.x)
    local burst, systems = nodes.burst(brick.x, brick.y, brick.r, brick.g, brick.b)
    self.particleLayer:addRenderNode(burst)
    self.bursts[#self.bursts + 1] = {node = burst, systems = systems, age = 0}
    self:updateHud()
    util.log("brick broken, score %d", self.score)
end

function PlayScene:updateBursts(dt)
    local P = sg.particleSystemNode
    local kept = {}
    for _, burst in ipairs(self.bursts) do
        burst.age = burst.age + dt
        if burst.age > 0.9 then
            self.particleLayer:removeRenderNode(burst.node)
        else
            for _, system in ipairs(burst.systems) do
                local node = system.node
                node:setValueForPort(system.direction + math.random() * 50 - 25, P.direction, true)
                node:setValueForPort(burst.age < 0.45, P.spawnParticles, true)
                node:setValueForPort(burst.age, P.time, true)
            end
            kept[#kept + 1] = burst
        end
    end
    self.bursts = kept
end

-- Box2D keeps the speed only roughly; hold it, and never let the ball
-- travel almost flat.
function PlayScene:steadyBall()
    local ball = self.ball
    local vx, vy = ball.body:linearVelocity()
    local speed = math.sqrt(vx * vx + vy * vy)
    if speed < 1 then
        vx, vy, speed = 0, ball.speed, ball.speed
    end
    vx, vy = vx / speed * ball.speed, vy / speed * ball.speed
    local minimum = ball.speed * 0.3
    if math.abs(vy) < minimum then
        vy = vy < 0 and -minimum or minimum
    end
    ball.body:setLinearVelocity(vx, vy)
end

function PlayScene:loseBall()
    self.lives = self.lives - 1
    Sound.play("lose.ogg", (self.ball.body:position()))
    self:updateHud()
    util.log("ball lost, %d lives left", self.lives)
    if self.lives <= 0 then
        self:endGame()
    else
        self:resetBall()
    end
end

function PlayScene:endGame()
    if self.over then
        return
    end
    self.over = true
    self.game.lastScore = self.score
    self.game:setNeedsToChangeScene("gameover", false)
end

function PlayScene:nextLevel()
    self.level = self.level + 1
    self.ball.speed = math.min(self.ball.maxSpeed, self.ball.baseSpeed + self.level * 10)
    self:buildBricks()
    self:updateHud()
    self:resetBall()
end

function PlayScene:update(dt)
    Scene.update(self, dt)
    self:updateBursts(dt)
    if self.paused or self.over then
        return
    end
    self:movePaddle(dt)
    local ball = self.ball
    if not ball.launched then
        self:holdBall()
        if self.launchAt and self.time >= self.launchAt then
            self:launch()
        end
    end
    self.world:step(dt, 8, 3)
    self:handleContacts()
    if ball.launched then
        self:steadyBall()
    end
    local bx, by = ball.body:position()
    nodes.move(ball.sprite, bx, by)
    if by < -ball.radius * 2 then
        self:loseBall()
    elseif self.bricksLeft == 0 then
        self:nextLevel()
    end
    -- Attract games end by themselves after a while, so soak runs keep
    -- going round title, play and game over.
    if self.attract and self.time > util.number(self.element.attractLength, 45) then
        self:endGame()
    end
end
