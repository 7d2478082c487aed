-- Run by scripts/ardour-trial.sh with SORRELIN_TRIAL_LUA=scripts/ardour-preset-trial.lua inside ardour7-lua: lists
-- the factory presets Ardour offers, picks three of them through Ardour's own preset interface while the transport
-- rolls, and prints what Ardour's controls (knobs, automation lanes, the session file) then hold for the drives,
-- the band and the Out Gain. Ardour keeps an LV2's controls on its own side, so only the VST3's follow a preset.
local fmt = arg[1] or "VST3"
local work = arg[2] or "/tmp"
local ptype = (fmt == "LV2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "engine does not start")
local s = create_session (work .. "/presets-" .. fmt, "trial", 48000)
local tl = s:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local t = tl:front ()
local p = ARDOUR.LuaAPI.new_plugin (s, "Sorrelin", ptype, "")
assert (not p:isnil (), "no plug-in")
assert (t:add_processor_by_index (p, 0, nil, true) == 0)
local pi = p:to_insert ()
local plug = pi:plugin (0)

local all = { "/Bass/Clean Lows Grit Top", "/Bass/Round Warmth", "/Creative/Synced Wah Drive", "/Creative/Ducked Drive",
	"/Creative/Tremolo Fuzz", "/Drums/Crushed Room", "/Drums/Punchy Kit", "/Vocals/Silky Presence", "/Vocals/Radio Voice",
	"/Mix Bus/Gentle Glue", "/Mix Bus/Analog Sheen" }
local found = {}
local byName = {}
for _, full in ipairs (all) do
	local name = string.match (full, "[^/]+$")
	for _, label in ipairs ({ full, name, string.sub (full, 2) }) do
		local pr = plug:preset_by_label (label)
		if pr ~= nil and not byName[name] then byName[name] = pr; found[#found + 1] = label .. " <" .. pr.uri .. ">" end
	end
end
print (string.format ("%s: %d of %d factory presets offered: %s", fmt, #found, #all, table.concat (found, " | ")))

s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)

for _, want in ipairs ({ "Silky Presence", "Analog Sheen", "Punchy Kit" }) do
	local chosen = byName[want]
	if chosen == nil then
		print (fmt .. ": no preset " .. want)
	else
		plug:load_preset (chosen)
		ARDOUR.LuaAPI.usleep (800000)
		local shown = {}
		for i = 0, plug:parameter_count () - 1 do
			local label = plug:parameter_label (i)
			if plug:parameter_is_input (i) and (string.find (label, "Drive", 1, true) or string.find (label, "BPFilter", 1, true) or label == "Out Gain") then
				local ctrl = pi:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
				if not ctrl:isnil () then shown[#shown + 1] = string.format ("%s %.4f", label, ctrl:get_value ()) end
			end
		end
		print (string.format ("%s: picked %s: Ardour's controls: %s", fmt, chosen.label, table.concat (shown, "; ")))
	end
end

s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
s:save_state ("", false, false, false, false, false)
close_session ()
AudioEngine:stop (false)
