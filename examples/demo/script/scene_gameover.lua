-- scene_gameover.lua: the game-over scene. Saves the score as the high
-- score when it beats the saved one and shows both; space, Return or a
-- click goes back to the title (by itself in attract mode).

GameOverScene = class(Scene)

function GameOverScene:enter()
    Scene.enter(self)
    local score = self.game.lastScore
    self.newRecord = Scores.submit(score)
    self:setText("score", score)
    self:setText("highScore", Scores.high())
    self:setText("record", self.newRecord and "New high score!" or "")
    util.log("game over: score %d%s", score, self.newRecord and " (new high score)" or "")
end

function GameOverScene:update(dt)
    Scene.update(self, dt)
    if self.game:attractMode() and self.time > util.number(self.element.attractDelay, 3) then
        self:back()
    end
end

function GameOverScene:back()
    self.game:setNeedsToChangeScene("title", false)
end

function GameOverScene:keyDown(key)
    if self.time < 0.5 then
        return -- keys still held from the game
    end
    if key == "space" or key == "return" or key == "esc" then
        self:back()
    end
end

function GameOverScene:mouseDown()
    if self.time >= 0.5 then
        self:back()
    end
end
