-- Loaded on the school's user host, so that it is ready whenever that host is,
-- whichever host the server starts first: the online expert's account answers
-- every question with a short automatic reply, and only the server stamps when
-- a message was said.
local jid_bare = require "util.jid".bare;
local jid_split = require "util.jid".split;
local st = require "util.stanza";
local uuid = require "util.uuid".generate;

local expert = module:get_option_string("orbit_expert_account", "35855572");
local expert_reply = module:get_option_string("orbit_expert_reply", "您好，我是在线专家，已收到您的问题，稍后为您详细解答。");
local expert_jid = expert .. "@" .. module.host;

module:hook("message/bare", function (event)
	local stanza = event.stanza;
	local node, host = jid_split(stanza.attr.to);
	if node ~= expert or host ~= module.host then return; end
	if stanza.attr.type == "error" or stanza.attr.type == "groupchat" then return; end
	if not stanza:get_child("body") and not stanza:get_child("orbit", "urn:orbitcampus:im:0") then return; end
	local asker = stanza.attr.from; -- the asking session itself, whatever presence it has sent
	if not asker or jid_bare(asker) == expert_jid then return; end
	module:send(st.message({ from = expert_jid, to = asker, type = "chat", id = uuid() })
		:tag("body"):text(expert_reply):up());
	-- Answered: the expert's account, never signed in, keeps no offline copy.
	return true;
end, 10);

-- A delay stamp is the server's word on when a kept message was said (offline
-- storage, a room's history); one a client wrote into its own message goes.
local function strip_client_delays(event)
	event.stanza:maptags(function (child)
		if (child.name == "delay" and child.attr.xmlns == "urn:xmpp:delay")
			or (child.name == "x" and child.attr.xmlns == "jabber:x:delay") then
			return nil;
		end
		return child;
	end);
end

module:hook("pre-message/bare", strip_client_delays, 1000);
module:hook("pre-message/full", strip_client_delays, 1000);
module:hook("pre-message/host", strip_client_delays, 1000);
